-- Builds the job's materials from the imported coordinate list: one material per distinct pair of
-- part value (Comment) and footprint, in order of first appearance, with default parameters that
-- the materials page accepts. The component list and the materials are emptied first.
-- One transaction: run with "sqlite3 -bail", the first failing statement ends the run, the open
-- transaction is rolled back and the exit status is not 0.
BEGIN;
DELETE FROM Component;
DELETE FROM Materiel;
INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickOffsetX, PickOffsetY, PickHeight,
                      PlaceHeightOffset, HoldingHeight, PickVacuumTime, PlaceVacuumTime, PickSpeed,
                      PlaceSpeed, MovingSpeed, Accuracy, PickRetry, Comment, Skip)
  SELECT Comment, Footprint, '', 4, 0, 0, 0, 0, 0, 0.1, 0.1, 100, 100, 100, 'Normal', 3, '', 'False'
  FROM OriginalList GROUP BY Comment, Footprint ORDER BY MIN(rowid);
COMMIT;
