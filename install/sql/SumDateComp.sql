-- Placed components of the chosen day (the pattern in the row 'Date' of attch): a part kept on the
-- nozzle (Retention) right after its placement is placed again and logged done twice; a Retention
-- after a failed dump (no CompDone of that component before it) takes nothing off.
WITH day AS (SELECT rowid AS id, [Name], [Type], [Value] FROM [log]
             WHERE [Time] LIKE (SELECT [Value] FROM [attch] WHERE [Name] = 'Date'))
SELECT (SELECT COUNT(*) FROM day WHERE [Type] = 'CompDone')
     - (SELECT COUNT(*) FROM day r WHERE r.[Type] = 'Retention'
        AND (SELECT p.[Type] FROM [log] p WHERE p.[Name] IS r.[Name] AND p.[Value] = r.[Value] AND p.rowid < r.id
             AND p.[Type] IN ('CompDone', 'Dump', 'Retention') ORDER BY p.rowid DESC LIMIT 1) = 'CompDone')
       AS [COUNT (*)];
