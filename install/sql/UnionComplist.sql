-- The completion list: row for row the component list, with what the work page shows of each
-- component and its state in the run (RunComp). A state recorded for another component that has since
-- taken the rowid (a different designator) is not shown. RoleColor: placed green, left out grey.
CREATE TEMP VIEW IF NOT EXISTS UnionComplist AS
SELECT c.Designator, c.Materiel, c.Footprint, c.Skip, m.Stack, f.NozzleTypes,
       IFNULL(r.State, '') AS Status,
       CASE WHEN r.State = 'Done' THEN 'Row=green'
            WHEN r.State = 'Left' OR c.Skip = 'True' THEN 'Row=gray'
            ELSE '' END AS RoleColor,
       '' AS Launch,
       c.rowid AS rowid
FROM main.Component c
LEFT JOIN main.RunComp r ON r.CompRowid = c.rowid AND r.Designator IS c.Designator
LEFT JOIN main.Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint
LEFT JOIN library.FootprintLib f ON f.Name = c.Footprint
ORDER BY c.rowid;
