-- The imported coordinate list with the feeder type its footprint has in the library
-- (LibraryFeederType; the row's own type when the library lacks the footprint).
-- RoleColor: a footprint missing from the library is red, a feeder type that differs from the
-- library's orange.
CREATE TEMP VIEW IF NOT EXISTS UnionOriginalList AS
SELECT o.Designator, o.Comment, o.Footprint, o.FeederType, o.[Mid X], o.[Mid Y], o.Rotation,
       o.Layer, o.Unused1, o.Unused2, o.Unused3, o.Unused4, o.Unused5, o.Unused6,
       IFNULL(f.FeederType, o.FeederType) AS LibraryFeederType,
       CASE WHEN f.Name IS NULL THEN 'Footprint=red'
            WHEN f.FeederType IS NOT o.FeederType THEN 'FeederType=orange'
            ELSE '' END AS RoleColor,
       o.rowid AS rowid
FROM main.OriginalList o
LEFT JOIN library.FootprintLib f ON f.Name = o.Footprint
ORDER BY o.rowid;
