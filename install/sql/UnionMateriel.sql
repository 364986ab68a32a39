-- The job's materials with their library footprint. Temporary, because it reads the attached library.
-- StackRotation: how the feeder presents the part (left tape bank 90 degrees, right bank -90, others 0).
-- RoleColor: a skipped material is grey, a footprint missing from the library or a missing stack red.
CREATE TEMP VIEW IF NOT EXISTS UnionMateriel AS
SELECT m.Name, m.Footprint, m.Stack, m.Pitch, m.PickOffsetX, m.PickOffsetY, m.PickHeight,
       m.PlaceHeightOffset, m.HoldingHeight, m.PickVacuumTime, m.PlaceVacuumTime, m.PickSpeed,
       m.PlaceSpeed, m.MovingSpeed, m.Accuracy, m.PickRetry, m.Comment, m.Skip,
       f.Length, f.Width, f.Thickness, f.Deviation, f.NozzleTypes, f.AligmentMethod,
       f.[3DSensor], f.Camera, f.PeelSpeed, f.PeelForce, f.NeedleFix, f.NeedleBack,
       CASE WHEN instr(m.Stack, 'LeftStack') > 0 THEN 90
            WHEN instr(m.Stack, 'RightStack') > 0 THEN -90
            ELSE 0 END AS StackRotation,
       CASE WHEN m.Skip = 'True' THEN 'Row=gray'
            WHEN f.Name IS NULL THEN 'Footprint=red'
            WHEN IFNULL(m.Stack, '') = '' THEN 'Stack=red'
            ELSE '' END AS RoleColor,
       m.rowid AS rowid
FROM main.Materiel m
LEFT JOIN library.FootprintLib f ON f.Name = m.Footprint
ORDER BY m.rowid;
