-- Writes through UnionOriginalList reach the OriginalList row; the library's feeder type and the
-- colour cannot be written.
CREATE TEMP TRIGGER IF NOT EXISTS UnionOriginalList_insert INSTEAD OF INSERT ON UnionOriginalList
BEGIN
  INSERT INTO OriginalList (rowid, Designator, Comment, Footprint, FeederType, [Mid X],
                                 [Mid Y], Rotation, Layer, Unused1, Unused2, Unused3, Unused4,
                                 Unused5, Unused6)
  VALUES (NEW.rowid, NEW.Designator, NEW.Comment, NEW.Footprint, NEW.FeederType, NEW.[Mid X],
          NEW.[Mid Y], NEW.Rotation, NEW.Layer, NEW.Unused1, NEW.Unused2, NEW.Unused3,
          NEW.Unused4, NEW.Unused5, NEW.Unused6);
END;

CREATE TEMP TRIGGER IF NOT EXISTS UnionOriginalList_update INSTEAD OF UPDATE ON UnionOriginalList
BEGIN
  SELECT RAISE(ABORT, 'UnionOriginalList: column cannot be written')
  WHERE NEW.LibraryFeederType IS NOT OLD.LibraryFeederType OR NEW.RoleColor IS NOT OLD.RoleColor;
  UPDATE OriginalList
  SET Designator = NEW.Designator, Comment = NEW.Comment, Footprint = NEW.Footprint,
      FeederType = NEW.FeederType, [Mid X] = NEW.[Mid X], [Mid Y] = NEW.[Mid Y],
      Rotation = NEW.Rotation, Layer = NEW.Layer, Unused1 = NEW.Unused1, Unused2 = NEW.Unused2,
      Unused3 = NEW.Unused3, Unused4 = NEW.Unused4, Unused5 = NEW.Unused5, Unused6 = NEW.Unused6,
      rowid = NEW.rowid
  WHERE rowid = OLD.rowid;
END;

CREATE TEMP TRIGGER IF NOT EXISTS UnionOriginalList_delete INSTEAD OF DELETE ON UnionOriginalList
BEGIN
  DELETE FROM OriginalList WHERE rowid = OLD.rowid;
END;
