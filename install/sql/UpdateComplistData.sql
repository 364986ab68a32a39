-- Before a run is shown: a pass whose component list was changed by a saved edit (a row added,
-- removed, renamed or moved, which renumbers rowids) is over, as the run strategy also finds; the
-- list then shows no stale state, and the next run starts a new pass.
UPDATE main.RunJob SET Value = '0'
WHERE Name = 'Pass' AND Value = '1'
  AND ((SELECT count(*) FROM main.Component) != (SELECT count(*) FROM main.RunComp)
       OR EXISTS (SELECT 1 FROM main.RunComp r LEFT JOIN main.Component c ON c.rowid = r.CompRowid
                  WHERE c.rowid IS NULL OR c.Designator IS NOT r.Designator));
