-- Writes through UnionMateriel: every Materiel column and the row's place (rowid) go to Materiel,
-- a new name or footprint also to the components of the material;
-- PeelSpeed, PeelForce, NeedleFix and NeedleBack belong to the library footprint and are stored there.
-- The other footprint columns and the computed ones cannot be written.
CREATE TEMP TRIGGER IF NOT EXISTS UnionMateriel_insert INSTEAD OF INSERT ON UnionMateriel
BEGIN
  INSERT INTO Materiel (rowid, Name, Footprint, Stack, Pitch, PickOffsetX, PickOffsetY,
                             PickHeight, PlaceHeightOffset, HoldingHeight, PickVacuumTime,
                             PlaceVacuumTime, PickSpeed, PlaceSpeed, MovingSpeed, Accuracy,
                             PickRetry, Comment, Skip)
  VALUES (NEW.rowid, NEW.Name, NEW.Footprint, NEW.Stack, NEW.Pitch, NEW.PickOffsetX,
          NEW.PickOffsetY, NEW.PickHeight, NEW.PlaceHeightOffset, NEW.HoldingHeight,
          NEW.PickVacuumTime, NEW.PlaceVacuumTime, NEW.PickSpeed, NEW.PlaceSpeed, NEW.MovingSpeed,
          NEW.Accuracy, NEW.PickRetry, NEW.Comment, NEW.Skip);
END;

CREATE TEMP TRIGGER IF NOT EXISTS UnionMateriel_update INSTEAD OF UPDATE ON UnionMateriel
BEGIN
  SELECT RAISE(ABORT, 'UnionMateriel: column cannot be written')
  WHERE NEW.Length IS NOT OLD.Length OR NEW.Width IS NOT OLD.Width
     OR NEW.Thickness IS NOT OLD.Thickness OR NEW.Deviation IS NOT OLD.Deviation
     OR NEW.NozzleTypes IS NOT OLD.NozzleTypes OR NEW.AligmentMethod IS NOT OLD.AligmentMethod
     OR NEW.[3DSensor] IS NOT OLD.[3DSensor] OR NEW.Camera IS NOT OLD.Camera
     OR NEW.StackRotation IS NOT OLD.StackRotation OR NEW.RoleColor IS NOT OLD.RoleColor;
  UPDATE Materiel
  SET Name = NEW.Name, Footprint = NEW.Footprint, Stack = NEW.Stack, Pitch = NEW.Pitch,
      PickOffsetX = NEW.PickOffsetX, PickOffsetY = NEW.PickOffsetY, PickHeight = NEW.PickHeight,
      PlaceHeightOffset = NEW.PlaceHeightOffset, HoldingHeight = NEW.HoldingHeight,
      PickVacuumTime = NEW.PickVacuumTime, PlaceVacuumTime = NEW.PlaceVacuumTime,
      PickSpeed = NEW.PickSpeed, PlaceSpeed = NEW.PlaceSpeed, MovingSpeed = NEW.MovingSpeed,
      Accuracy = NEW.Accuracy, PickRetry = NEW.PickRetry, Comment = NEW.Comment, Skip = NEW.Skip,
      rowid = NEW.rowid
  WHERE rowid = OLD.rowid;
  -- A component names its material by name and footprint: it follows its material's new ones.
  UPDATE Component SET Materiel = NEW.Name, Footprint = NEW.Footprint
  WHERE Materiel IS OLD.Name AND Footprint IS OLD.Footprint
    AND (NEW.Name IS NOT OLD.Name OR NEW.Footprint IS NOT OLD.Footprint);
  UPDATE FootprintLib
  SET PeelSpeed = NEW.PeelSpeed, PeelForce = NEW.PeelForce, NeedleFix = NEW.NeedleFix,
      NeedleBack = NEW.NeedleBack
  WHERE Name = NEW.Footprint
    AND (NEW.PeelSpeed IS NOT OLD.PeelSpeed OR NEW.PeelForce IS NOT OLD.PeelForce
         OR NEW.NeedleFix IS NOT OLD.NeedleFix OR NEW.NeedleBack IS NOT OLD.NeedleBack);
END;

CREATE TEMP TRIGGER IF NOT EXISTS UnionMateriel_delete INSTEAD OF DELETE ON UnionMateriel
BEGIN
  DELETE FROM Materiel WHERE rowid = OLD.rowid;
END;
