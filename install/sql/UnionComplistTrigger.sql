-- Only the run state can be written through UnionComplist: "Done" marks a placed component, "" makes
-- it pending again (its failed attempts forgotten). It is the same state the run strategy reads.
CREATE TEMP TRIGGER IF NOT EXISTS UnionComplist_update INSTEAD OF UPDATE ON UnionComplist
BEGIN
  SELECT RAISE(ABORT, 'UnionComplist: only Status can be written')
  WHERE NEW.Designator IS NOT OLD.Designator OR NEW.Materiel IS NOT OLD.Materiel
     OR NEW.Footprint IS NOT OLD.Footprint OR NEW.Skip IS NOT OLD.Skip
     OR NEW.Stack IS NOT OLD.Stack OR NEW.NozzleTypes IS NOT OLD.NozzleTypes
     OR NEW.RoleColor IS NOT OLD.RoleColor OR NEW.Launch IS NOT OLD.Launch
     OR NEW.rowid IS NOT OLD.rowid;
  INSERT INTO RunComp (CompRowid, Designator, State, Attempts)
  VALUES (OLD.rowid, OLD.Designator, IFNULL(NEW.Status, ''), 0)
  ON CONFLICT (CompRowid) DO UPDATE SET Designator = excluded.Designator, State = excluded.State,
                                        Attempts = 0;
END;
