-- The named values of the run state that a job file may lack; values present are kept, so opening a
-- job file never resets its run.
INSERT OR IGNORE INTO main.RunJob (Name, Value) VALUES
  ('Pass', '0'), ('Panel', '1'), ('Anchored', ''), ('Awaiting', ''),
  ('OriginFixed', '');
