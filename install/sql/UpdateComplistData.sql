-- Before a run is shown: a pass whose component list was changed by a saved edit (a row added,
-- removed, renamed or moved, which renumbers rowids) is over, as the run strategy also finds; the
-- list then shows no stale state, and the next run starts a new pass. It is marked as ended by the
-- change ("Changed"), so that the next pass keeps the rows it placed.
INSERT INTO main.RunJob (Name, Value)
SELECT 'Changed', '1'
WHERE EXISTS (SELECT 1 FROM main.RunJob WHERE Name = 'Pass' AND Value = '1')
  AND ((SELECT count(*) FROM main.Component) != (SELECT count(*) FROM main.RunComp)
       OR EXISTS (SELECT 1 FROM main.RunComp r LEFT JOIN main.Component c ON c.rowid = r.CompRowid
                  WHERE c.rowid IS NULL OR c.Designator IS NOT r.Designator))
ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value;
UPDATE main.RunJob SET Value = '0'
WHERE Name = 'Pass' AND Value = '1' AND EXISTS (SELECT 1 FROM main.RunJob WHERE Name = 'Changed' AND Value = '1');
