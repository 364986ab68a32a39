-- Writes through UnionComponent reach the Component row (its columns and its place, the rowid);
-- the material's and the footprint's columns are edited in their own lists and cannot be written here.
CREATE TEMP TRIGGER IF NOT EXISTS UnionComponent_insert INSTEAD OF INSERT ON UnionComponent
BEGIN
  INSERT INTO Component (rowid, Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel,
                              Area, Status)
  VALUES (NEW.rowid, NEW.Designator, NEW.X, NEW.Y, NEW.Rotation, NEW.Materiel, NEW.Footprint,
          NEW.Skip, NEW.Panel, NEW.Area, NEW.Status);
END;

CREATE TEMP TRIGGER IF NOT EXISTS UnionComponent_update INSTEAD OF UPDATE ON UnionComponent
BEGIN
  SELECT RAISE(ABORT, 'UnionComponent: column cannot be written')
  WHERE NEW.Stack IS NOT OLD.Stack OR NEW.Pitch IS NOT OLD.Pitch
     OR NEW.PickOffsetX IS NOT OLD.PickOffsetX OR NEW.PickOffsetY IS NOT OLD.PickOffsetY
     OR NEW.PickHeight IS NOT OLD.PickHeight OR NEW.PlaceHeightOffset IS NOT OLD.PlaceHeightOffset
     OR NEW.HoldingHeight IS NOT OLD.HoldingHeight OR NEW.PickVacuumTime IS NOT OLD.PickVacuumTime
     OR NEW.PlaceVacuumTime IS NOT OLD.PlaceVacuumTime OR NEW.PickSpeed IS NOT OLD.PickSpeed
     OR NEW.PlaceSpeed IS NOT OLD.PlaceSpeed OR NEW.MovingSpeed IS NOT OLD.MovingSpeed
     OR NEW.Accuracy IS NOT OLD.Accuracy OR NEW.Length IS NOT OLD.Length
     OR NEW.Width IS NOT OLD.Width OR NEW.Thickness IS NOT OLD.Thickness
     OR NEW.Deviation IS NOT OLD.Deviation OR NEW.NozzleTypes IS NOT OLD.NozzleTypes
     OR NEW.AligmentMethod IS NOT OLD.AligmentMethod OR NEW.[3DSensor] IS NOT OLD.[3DSensor]
     OR NEW.Camera IS NOT OLD.Camera OR NEW.PeelSpeed IS NOT OLD.PeelSpeed
     OR NEW.PeelForce IS NOT OLD.PeelForce OR NEW.NeedleFix IS NOT OLD.NeedleFix
     OR NEW.NeedleBack IS NOT OLD.NeedleBack OR NEW.StackRotation IS NOT OLD.StackRotation
     OR NEW.RoleColor IS NOT OLD.RoleColor OR NEW.Launch IS NOT OLD.Launch;
  UPDATE Component
  SET Designator = NEW.Designator, X = NEW.X, Y = NEW.Y, Rotation = NEW.Rotation,
      Materiel = NEW.Materiel, Footprint = NEW.Footprint, Skip = NEW.Skip, Panel = NEW.Panel,
      Area = NEW.Area, Status = NEW.Status, rowid = NEW.rowid
  WHERE rowid = OLD.rowid;
END;

CREATE TEMP TRIGGER IF NOT EXISTS UnionComponent_delete INSTEAD OF DELETE ON UnionComponent
BEGIN
  DELETE FROM Component WHERE rowid = OLD.rowid;
END;
