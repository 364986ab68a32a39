-- The component list in placement order, each component with its material and its library
-- footprint: the record that picking, aligning and placing read.
-- RoleColor: a skipped component is grey; a component whose material, footprint or stack is missing
-- has that cell red. Launch is the work page's locate button and holds nothing. Panels: how many
-- panels the job has, so that a message names a component's panel only where there are several.
CREATE TEMP VIEW IF NOT EXISTS UnionComponent AS
SELECT c.Designator, c.X, c.Y, c.Rotation, c.Materiel, c.Footprint, c.Skip, c.Panel, c.Area,
       c.Status,
       m.Stack, m.Pitch, m.PickOffsetX, m.PickOffsetY, m.PickHeight, m.PlaceHeightOffset,
       m.HoldingHeight, m.PickVacuumTime, m.PlaceVacuumTime, m.PickSpeed, m.PlaceSpeed,
       m.MovingSpeed, m.Accuracy,
       f.Length, f.Width, f.Thickness, f.Deviation, f.NozzleTypes, f.AligmentMethod,
       f.[3DSensor], f.Camera, f.PeelSpeed, f.PeelForce, f.NeedleFix, f.NeedleBack,
       CASE WHEN instr(m.Stack, 'LeftStack') > 0 THEN 90
            WHEN instr(m.Stack, 'RightStack') > 0 THEN -90
            ELSE 0 END AS StackRotation,
       CASE WHEN c.Skip = 'True' THEN 'Row=gray'
            WHEN m.rowid IS NULL THEN 'Materiel=red'
            WHEN f.Name IS NULL THEN 'Footprint=red'
            WHEN IFNULL(m.Stack, '') = '' THEN 'Stack=red'
            ELSE '' END AS RoleColor,
       '' AS Launch,
       (SELECT count(*) FROM main.PCB WHERE Name = 'PanelUnit') AS Panels,
       c.rowid AS rowid
FROM main.Component c
LEFT JOIN main.Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint
LEFT JOIN library.FootprintLib f ON f.Name = c.Footprint
ORDER BY c.rowid;
