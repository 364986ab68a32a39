-- Only the completion mark can be written through UnionComplist.
CREATE TEMP TRIGGER IF NOT EXISTS UnionComplist_update INSTEAD OF UPDATE ON UnionComplist
BEGIN
  SELECT RAISE(ABORT, 'UnionComplist: only Status can be written')
  WHERE NEW.Designator IS NOT OLD.Designator OR NEW.Materiel IS NOT OLD.Materiel
     OR NEW.Footprint IS NOT OLD.Footprint OR NEW.Skip IS NOT OLD.Skip
     OR NEW.Stack IS NOT OLD.Stack OR NEW.NozzleTypes IS NOT OLD.NozzleTypes
     OR NEW.RoleColor IS NOT OLD.RoleColor OR NEW.Launch IS NOT OLD.Launch
     OR NEW.rowid IS NOT OLD.rowid;
  INSERT OR REPLACE INTO Complist (CompRowid, Status) VALUES (OLD.rowid, IFNULL(NEW.Status, ''));
END;
