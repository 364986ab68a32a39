-- Parts dumped on the chosen day (the pattern in the row 'Date' of attch).
SELECT COUNT(*) AS [COUNT (*)] FROM [log]
WHERE [Type] = 'Dump' AND [Time] LIKE (SELECT [Value] FROM [attch] WHERE [Name] = 'Date');
