-- The completion list: row for row the component list, with what the work page shows of each
-- component and its completion mark. RoleColor: placed components green, skipped ones grey.
CREATE TEMP VIEW IF NOT EXISTS UnionComplist AS
SELECT c.Designator, c.Materiel, c.Footprint, c.Skip, m.Stack, f.NozzleTypes,
       IFNULL(l.Status, '') AS Status,
       CASE WHEN l.Status = 'Done' THEN 'Row=green'
            WHEN c.Skip = 'True' THEN 'Row=gray'
            ELSE '' END AS RoleColor,
       '' AS Launch,
       c.rowid AS rowid
FROM main.Component c
LEFT JOIN temp.Complist l ON l.CompRowid = c.rowid
LEFT JOIN main.Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint
LEFT JOIN library.FootprintLib f ON f.Name = c.Footprint
ORDER BY c.rowid;
