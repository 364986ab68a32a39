-- The chosen job is the row 'File' of attch: its name and the time of its completion entry. Its
-- entries are those of that name written after the job's previous completion entry, up to the chosen one.
-- Placed components: a part kept on the nozzle (Retention) right after its placement is placed again
-- and logged done twice; a Retention after a failed dump (no CompDone before it) takes nothing off.
WITH sel AS (SELECT [Value] AS name, [Extend] AS time FROM [attch] WHERE [Name] = 'File'),
stop AS (SELECT MIN(l.rowid) AS id FROM [log] l, sel
         WHERE l.[Type] = 'Abort' AND l.[Value] = 'Complete' AND l.[Name] = sel.name AND l.[Time] = sel.time),
start AS (SELECT IFNULL(MAX(l.rowid), 0) AS id FROM [log] l, sel, stop
          WHERE l.[Type] = 'Abort' AND l.[Value] = 'Complete' AND l.[Name] = sel.name AND l.rowid < stop.id),
job AS (SELECT l.rowid AS id, l.* FROM [log] l, sel, start, stop
        WHERE l.[Name] = sel.name AND l.rowid > start.id AND l.rowid <= stop.id)
SELECT (SELECT COUNT(*) FROM job WHERE [Type] = 'CompDone')
     - (SELECT COUNT(*) FROM job r WHERE r.[Type] = 'Retention'
        AND (SELECT p.[Type] FROM job p WHERE p.[Value] = r.[Value] AND p.id < r.id
             AND p.[Type] IN ('CompDone', 'Dump', 'Retention') ORDER BY p.id DESC LIMIT 1) = 'CompDone')
       AS [COUNT (*)];
