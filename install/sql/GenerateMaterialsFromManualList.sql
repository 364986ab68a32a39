-- Adds the materials of the hand-made coordinate list: one per distinct pair of part value
-- (Comment) and footprint not yet among the job's materials, in order of first appearance, with
-- default parameters that the materials page accepts. Existing materials are kept as they are.
-- One transaction: run with "sqlite3 -bail", the first failing statement ends the run, the open
-- transaction is rolled back and the exit status is not 0.
BEGIN;
INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickOffsetX, PickOffsetY, PickHeight,
                      PlaceHeightOffset, HoldingHeight, PickVacuumTime, PlaceVacuumTime, PickSpeed,
                      PlaceSpeed, MovingSpeed, Accuracy, PickRetry, Comment, Skip)
  SELECT l.Comment, l.Footprint, '', 4, 0, 0, 0, 0, 0, 0.1, 0.1, 100, 100, 100, 'Normal', 3, '', 'False'
  FROM ManualList AS l
  WHERE NOT EXISTS (SELECT 1 FROM Materiel AS m WHERE m.Name IS l.Comment AND m.Footprint IS l.Footprint)
  GROUP BY l.Comment, l.Footprint ORDER BY MIN(l.rowid);
COMMIT;
