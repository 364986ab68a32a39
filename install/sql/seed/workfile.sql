-- workfile.temp: the job-file template. A new job file is a copy of it.
--
-- A list's order is its rowid order, so the list tables have no INTEGER PRIMARY KEY: rows are moved
-- by renumbering their rowids (a moving row is parked at 999999, the rows between pass through
-- rowids above 1000000). Names, designators and flags are TEXT, so a number written by any writer
-- compares equal to its quoted text; coordinates are NUMERIC, so they sort as numbers.

CREATE TABLE PCB (
  Name TEXT NOT NULL, Value NUMERIC, X NUMERIC, Y NUMERIC, [Index] NUMERIC, Type TEXT, Skip TEXT);

-- The fixed rows. The program updates them and never inserts them.
INSERT INTO PCB (Name, Value, X, Y, [Index], Type, Skip) VALUES
  ('PanelDomain', 'Single', 1, 1, '', '', ''),
  ('FiducialType', 'Pcb', '', '', '', '', ''),
  ('Orthogonality', 0, 0, 0, '', '', ''),
  ('Origin', '', 0, 0, '', '', ''),
  ('PanelOffset', 'LeftTop', 0, 0, '', '', ''),
  ('PanelOffset', 'LeftBottom', 0, 0, '', '', ''),
  ('PanelOffset', 'RightBottom', 0, 0, '', '', ''),
  ('Thickness', 1.6, '', '', '', '', ''),
  ('MakeupPanelHistory', 0, '', '', '', '', ''),
  ('Version', '', 0, '', 0, '', ''),
  ('FiducialTemp',
   'iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAAAAAByaaZbAAAATUlEQVR42u3UoRIAIAgEUf7/p9disugyg0G5zEvARXQ+DjNy/JCwxM7vBDgBToAUFoAUFoAUDUpA/aYvXKt/IP+ivgR8zfgiS1Rl58kMYJ1ltzrqcm0AAAAASUVORK5CYII=',
   '', '', '', '', '');

CREATE TABLE OriginalList (
  Designator TEXT, Comment TEXT, Footprint TEXT, FeederType TEXT, [Mid X] NUMERIC,
  [Mid Y] NUMERIC, Rotation NUMERIC, Layer TEXT, Unused1 TEXT, Unused2 TEXT, Unused3 TEXT,
  Unused4 TEXT, Unused5 TEXT, Unused6 TEXT);

CREATE TABLE ManualList (
  Designator TEXT, Comment TEXT, Footprint TEXT, FeederType TEXT, [Mid X] NUMERIC,
  [Mid Y] NUMERIC, Rotation NUMERIC, Layer TEXT);

CREATE TABLE Component (
  Designator TEXT, X NUMERIC, Y NUMERIC, Rotation NUMERIC, Materiel TEXT, Footprint TEXT,
  Skip TEXT, Panel TEXT, Area TEXT, Status TEXT);

-- A material is its name and footprint together.
CREATE TABLE Materiel (
  Name TEXT, Footprint TEXT, Stack TEXT, Pitch NUMERIC, PickOffsetX NUMERIC, PickOffsetY NUMERIC,
  PickHeight NUMERIC, PlaceHeightOffset NUMERIC, HoldingHeight NUMERIC, PickVacuumTime NUMERIC,
  PlaceVacuumTime NUMERIC, PickSpeed NUMERIC, PlaceSpeed NUMERIC, MovingSpeed NUMERIC,
  Accuracy TEXT, PickRetry NUMERIC, Comment TEXT, Skip TEXT, UNIQUE (Name, Footprint));

-- Panel units and marks live in PCB rows; these views show them as lists and write them back.
-- A panel unit keeps its rotation in the row's Type column.
CREATE VIEW PanelList AS
  SELECT Value, X, Y, Type AS Rotation, Skip, [Index], rowid AS rowid
  FROM PCB WHERE Name = 'PanelUnit' ORDER BY rowid;

CREATE TRIGGER PanelList_insert INSTEAD OF INSERT ON PanelList
BEGIN
  INSERT INTO PCB (rowid, Name, Value, X, Y, Type, Skip, [Index])
  VALUES (NEW.rowid, 'PanelUnit', NEW.Value, NEW.X, NEW.Y, NEW.Rotation, NEW.Skip, NEW.[Index]);
END;

CREATE TRIGGER PanelList_update INSTEAD OF UPDATE ON PanelList
BEGIN
  UPDATE PCB SET Value = NEW.Value, X = NEW.X, Y = NEW.Y, Type = NEW.Rotation, Skip = NEW.Skip,
                 [Index] = NEW.[Index], rowid = NEW.rowid
  WHERE rowid = OLD.rowid;
END;

CREATE TRIGGER PanelList_delete INSTEAD OF DELETE ON PanelList
BEGIN
  DELETE FROM PCB WHERE rowid = OLD.rowid;
END;

CREATE VIEW FiducialList AS
  SELECT Name, Value, [Index], X, Y, Type, rowid AS rowid
  FROM PCB WHERE Name IN ('PcbFiducial', 'PanelFiducial') ORDER BY rowid;

CREATE TRIGGER FiducialList_insert INSTEAD OF INSERT ON FiducialList
BEGIN
  SELECT RAISE(ABORT, 'FiducialList: Name must be PcbFiducial or PanelFiducial')
  WHERE NEW.Name IS NULL OR NEW.Name NOT IN ('PcbFiducial', 'PanelFiducial');
  INSERT INTO PCB (rowid, Name, Value, [Index], X, Y, Type)
  VALUES (NEW.rowid, NEW.Name, NEW.Value, NEW.[Index], NEW.X, NEW.Y, NEW.Type);
END;

CREATE TRIGGER FiducialList_update INSTEAD OF UPDATE ON FiducialList
BEGIN
  SELECT RAISE(ABORT, 'FiducialList: Name must be PcbFiducial or PanelFiducial')
  WHERE NEW.Name IS NULL OR NEW.Name NOT IN ('PcbFiducial', 'PanelFiducial');
  UPDATE PCB SET Name = NEW.Name, Value = NEW.Value, [Index] = NEW.[Index], X = NEW.X, Y = NEW.Y,
                 Type = NEW.Type, rowid = NEW.rowid
  WHERE rowid = OLD.rowid;
END;

CREATE TRIGGER FiducialList_delete INSTEAD OF DELETE ON FiducialList
BEGIN
  DELETE FROM PCB WHERE rowid = OLD.rowid;
END;

-- The production run's state, kept in the job file so that a restart continues the pass: one row per
-- component of the pass in progress (its rowid and designator when the pass began; State '' pending,
-- 'Done' placed, 'Left' left out for this pass; failed pick attempts), and the pass's named values.
-- The run's scripts create both in a job file written before they existed.
CREATE TABLE RunComp (
  CompRowid INTEGER PRIMARY KEY, Designator TEXT, State TEXT NOT NULL DEFAULT '',
  Attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE RunJob (Name TEXT NOT NULL PRIMARY KEY, Value TEXT);
-- The next pending row is found through the state index. The triggers count in RunJob's "Edits" each
-- edit that can change whether RunComp still matches Component or the order of the rows (a panel
-- changed), so the run compares the two lists and reads the rows again only after such an edit (a file
-- without the "Edits" row, or without these, is compared every time).
CREATE INDEX RunComp_state ON RunComp(State);
-- The run looks [PCB] rows up by name (and panel) for every component it reads, and components up by
-- footprint and panel for a head's mate.
CREATE INDEX RunPCB_name ON PCB(Name, Value);
CREATE INDEX RunComponent_footprint ON Component(Footprint, Panel);
CREATE TRIGGER RunEdit_compInsert AFTER INSERT ON Component
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER RunEdit_compDelete AFTER DELETE ON Component
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER RunEdit_compUpdate AFTER UPDATE ON Component
WHEN OLD.rowid IS NOT NEW.rowid OR OLD.Designator IS NOT NEW.Designator OR OLD.Panel IS NOT NEW.Panel
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER RunEdit_runInsert AFTER INSERT ON RunComp
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER RunEdit_runDelete AFTER DELETE ON RunComp
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER RunEdit_runUpdate AFTER UPDATE ON RunComp
WHEN OLD.CompRowid IS NOT NEW.CompRowid OR OLD.Designator IS NOT NEW.Designator
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
INSERT INTO RunJob (Name, Value) VALUES
  ('Pass', '0'), ('Panel', '1'), ('Anchored', ''), ('Awaiting', ''),
  ('OriginFixed', ''), ('Edits', '0'), ('EditsChecked', '');
