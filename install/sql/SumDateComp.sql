-- Placed components of the chosen day (the pattern in the row 'Date' of attch): a part kept on the
-- nozzle (Retention) is placed again and logged done twice.
WITH day AS (SELECT [Type] FROM [log] WHERE [Time] LIKE (SELECT [Value] FROM [attch] WHERE [Name] = 'Date'))
SELECT (SELECT COUNT(*) FROM day WHERE [Type] = 'CompDone')
     - (SELECT COUNT(*) FROM day WHERE [Type] = 'Retention') AS [COUNT (*)];
