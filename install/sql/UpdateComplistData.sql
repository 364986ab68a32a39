-- Brings the completion marks in line with the component list before a run is shown: marks of
-- components that are gone are dropped, new components get an empty mark, existing marks stay.
DELETE FROM temp.Complist WHERE CompRowid NOT IN (SELECT rowid FROM main.Component);
INSERT OR IGNORE INTO temp.Complist (CompRowid, Status) SELECT rowid, '' FROM main.Component;
