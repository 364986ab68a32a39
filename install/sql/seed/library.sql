-- library.db: footprints, materials, nozzles and saved stack banks.
-- Footprint and nozzle names are unique: the job file's views join on them.
-- A name of the library (footprint, material, nozzle, bank set) is at most 255 characters, as a job
-- file's name is at most 255 bytes; the answers that name one show its first 40 (base.shown_name).
-- Every writer is held to it, the library import included: a name never swells a page or a list.
-- String forms: NozzleTypes "CN040;CN065;", 3DSensor "@Top=0.1;Range=45;",
-- Camera "@Threshold;P1=50;P2=10;P3=5;".
CREATE TABLE FootprintLib (
  Name TEXT UNIQUE CHECK (length(Name) <= 255),
  Length NUMERIC, Width NUMERIC, Thickness NUMERIC, Deviation NUMERIC, NozzleTypes TEXT,
  FeederType TEXT, AligmentMethod TEXT, [3DSensor] TEXT, Camera TEXT, ShootingHeight NUMERIC,
  PeelSpeed NUMERIC, PeelForce NUMERIC, NeedleFix NUMERIC, NeedleBack NUMERIC);
INSERT INTO FootprintLib VALUES
  ('R0402', 1.0, 0.5, 0.35, 0.15, 'CN030;CN040;', '8mm', '3DSensor', '@Top=0.1;Range=45;',
   '@Threshold;P1=50;P2=10;P3=5;', 0, 100, 10, 0.5, 0.3),
  ('R0603', 1.6, 0.8, 0.45, 0.2, 'CN040;CN065;', '8mm', '3DSensor', '@Top=0.1;Range=45;',
   '@Threshold;P1=50;P2=10;P3=5;', 0, 100, 10, 0.5, 0.3),
  ('C0805', 2.0, 1.25, 0.85, 0.25, 'CN065;CN100;', '8mm', '3DSensor', '@Middle;Range=45;',
   '@Threshold;P1=50;P2=10;P3=5;', 0, 100, 10, 0.5, 0.3),
  ('SOT23', 2.9, 1.3, 1.0, 0.3, 'CN065;CN100;', '8mm', '3DSensor', '@Bottom=0.2;Range=90;',
   '@Threshold;P1=50;P2=10;P3=5;', 0, 100, 10, 0.5, 0.3),
  ('SOIC8', 4.9, 3.9, 1.5, 0.3, 'CN100;CN140;', '12mm', 'Camera', '@Top=0.2;Range=90;',
   '@Threshold;P1=60;P2=12;P3=5;', 0, 80, 12, 0.5, 0.3),
  ('QFP44', 10.0, 10.0, 1.4, 0.3, 'CN140;CN220;', 'Tray', 'Camera', '@Top=0.2;Range=90;',
   '@Threshold;P1=60;P2=15;P3=5;', 0, 60, 12, 0, 0),
  ('LED5050', 5.0, 5.0, 1.6, 0.3, 'CN140;', '12mm', 'Camera', '@Top=0.2;Range=90;',
   '@Threshold;P1=55;P2=10;P3=5;', 0, 80, 12, 0.5, 0.3);

CREATE TABLE MaterielLib (
  Name TEXT CHECK (length(Name) <= 255), Footprint TEXT CHECK (length(Footprint) <= 255),
  Stack TEXT, Pitch NUMERIC, PickHeight NUMERIC,
  PlaceHeightOffset NUMERIC, Comment TEXT, MovingSpeed NUMERIC, Accuracy TEXT,
  PickVacuumTime NUMERIC, PlaceVacuumTime NUMERIC, PickSpeed NUMERIC, PlaceSpeed NUMERIC,
  HoldingHeight NUMERIC, PickRetry NUMERIC,
  -- A material is one part in one package; a footprint in use cannot be deleted, and a renamed
  -- footprint takes its materials with it (the program's connections enforce foreign keys).
  UNIQUE (Name, Footprint),
  FOREIGN KEY (Footprint) REFERENCES FootprintLib (Name) ON DELETE RESTRICT ON UPDATE CASCADE);
INSERT INTO MaterielLib VALUES
  ('10K', 'R0603', 'LeftStack01', 4, 0, 0, 'resistor 10k 1%', 100, 'Normal', 0.1, 0.1, 100, 100, 0, 3),
  ('100nF', 'C0805', 'LeftStack02', 4, 0, 0, 'capacitor 100nF 50V', 100, 'Normal', 0.1, 0.1, 100, 100, 0, 3),
  ('1K', 'R0402', 'LeftStack03', 2, 0, 0, 'resistor 1k 1%', 100, 'High', 0.1, 0.1, 80, 80, 0, 3),
  ('BC847', 'SOT23', 'RightStack01', 4, 0, 0, 'NPN transistor', 100, 'Normal', 0.1, 0.1, 100, 100, 0, 3),
  ('NE555', 'SOIC8', 'VibrationFeeder01', 0, 0, 0, 'timer', 80, 'High', 0.2, 0.2, 80, 80, 0, 3),
  ('WS2812B', 'LED5050', 'RightStack02', 12, 0, 0, 'RGB LED', 80, 'High', 0.2, 0.2, 80, 80, 0, 3),
  ('STM32F103', 'QFP44', 'Tray01', 0, 0, 0, 'microcontroller', 60, 'High', 0.3, 0.3, 60, 60, 0, 2);

CREATE TABLE NozzleLib (Name TEXT UNIQUE CHECK (length(Name) <= 255), Diameter NUMERIC, DiameterDeviation NUMERIC);
INSERT INTO NozzleLib VALUES
  ('CN030', 0.3, 0.05),
  ('CN040', 0.4, 0.05),
  ('CN065', 0.65, 0.08),
  ('CN100', 1.0, 0.1),
  ('CN140', 1.4, 0.12),
  ('CN220', 2.2, 0.15);

-- Saved stack banks: one row per stack of a saved set [Name].
CREATE TABLE FeederBankLib (
  Name TEXT CHECK (length(Name) <= 255), Stack TEXT, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);

-- One set saved from each bank as seeded, each current on its side (SystemOptions "SNCode").
INSERT INTO FeederBankLib (Name, Stack, X, Y, NeedleX, NeedleY)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 29)
  SELECT 'LeftBank', printf('LeftStack%02d', i), 30, 20 + 10 * (i - 1), 20, 23.5 + 10 * (i - 1) FROM n;
INSERT INTO FeederBankLib (Name, Stack, X, Y, NeedleX, NeedleY) VALUES
  ('LeftBank', 'Mark1', 10, 10, 0, 0),
  ('LeftBank', 'Mark2', 10, 310, 0, 0);
INSERT INTO FeederBankLib (Name, Stack, X, Y, NeedleX, NeedleY)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 29)
  SELECT 'RightBank', printf('RightStack%02d', i), 520, 20 + 10 * (i - 1), 530, 23.5 + 10 * (i - 1) FROM n;
INSERT INTO FeederBankLib (Name, Stack, X, Y, NeedleX, NeedleY) VALUES
  ('RightBank', 'Mark1', 540, 10, 0, 0),
  ('RightBank', 'Mark2', 540, 310, 0, 0);
