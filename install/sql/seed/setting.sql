-- setting.db: points, cameras, stack banks, feeders and options of the machine.
--
-- The values describe the simulated machine that the program starts on by default. The simulator
-- models the same geometry, so change both together.
--
-- Encoder (table LinerEncoder, counts):
--   X: 100 counts per mm (10 um per count). The drive takes X as an unsigned 16-bit target, so the
--      X travel of 0..600 mm must stay below 65536 counts.
--   Y: 1000 counts per mm (1 um per count), an unsigned 32-bit target; travel 0..450 mm.
--   Origin = (5000, 40000) counts: where the top camera looks straight at the printed origin mark,
--   50 mm from X home and 40 mm from Y home. Min = (0, 0), Max = (60000, 450000).
--
-- Millimetre frame: every point of the tables below is in mm from the origin mark, X to the right,
-- Y away from the operator (up in the top-camera image). A move of tool T to point P drives the
-- gantry to  Origin + scale * (P + offset(T))  counts, offset(T) being T's PlacementHead row. The
-- top camera is the reference tool (offset 0, 0); a tool mounted d mm from the camera has the offset
-- -d. So the reachable camera range is X -50..550 mm, Y -40..410 mm.
--   Ucam (0, 0)  Head1 (-40, 0)  Head2 (-60, 0)  Needle (-20, 25)  TracePosition (120, 360)
--   Top camera "sim:ucam": 0.015 mm per pixel (Scale 1.5, hundredths of a mm); frames 2048 x 1536,
--   so it sees 30.72 x 23.04 mm.
--   Platform camera "sim:dcam" at (60, -10): 0.008 mm per pixel (Scale 0.8); 16.4 x 12.3 mm.
--   Platform Origin is (0, 0): board positions, tray cells and the needle points of the feed test are
--   measured from it, and the tape-feed test needs it at (0, 0).
--   Dump (20, -25). Nozzle bank slots NozzleBank1..5 at X 440, 455, 470, 485, 500 and Y -20.
--   Boards lie in the free area X 150..400, Y 60..300 (job positions are mm from Platform Origin).
--
-- Tape stack banks (8 mm tape, fed along X; the left bank pulls toward +X, the right one toward -X):
--   LeftStack n  (n = 1..29): pick point (30, 20 + 10 (n - 1)), needle point (20, pick Y + 3.5).
--   RightStack n (n = 1..29): pick point (520, 20 + 10 (n - 1)), needle point (530, pick Y + 3.5).
--   Marks: left Mark1 (10, 10), Mark2 (10, 310); right Mark1 (540, 10), Mark2 (540, 310). The needle
--   may work within 30 mm of Mark1 on the bank's side (left 10..40, right 510..540).
--   The job file's views give a part from a left stack the stack rotation 90 degrees, from a right
--   stack -90, from every other feeder 0.
-- Vibration feeders VibrationFeeder01..30: pick points (150 + 8 (n - 1), -30), rotation 0.
-- Trays (parts on a 12 mm grid, 10 columns x 4 rows; each corner part is given by two opposite
--   corners of the part): Tray01 parts from (160, 395) to (268, 359); Tray02 from (290, 395) to
--   (398, 359). Tray03..90 are unused (zeros, one cell).
-- Bulk feeders Bulk01..99: points (420 + 12 ((n - 1) mod 9), 320 + 8 ((n - 1) div 9)).
--   Each looks for the template "R0402" (temp/R0402.bulk) with V1, the least match score, 0.7; V2 and
--   V3 unset (the procedure's own clearance and size tolerance).
-- Heights (mm, nozzle home = 0, down is negative): tape surface -15, board surface -16, needle out
--   -18.5; nozzle bank put-down -10 / -12, pick-up -11 / -12.5.
-- Nozzles: Head1 holds CN040, Head2 CN065; bank: CN100, CN140, empty, CN220, empty. A nozzle change
--   approaches a slot from 18 and 12 mm further in Y.

CREATE TABLE SystemOptions (
  Name TEXT NOT NULL PRIMARY KEY, Value TEXT, Unused1 TEXT, Unused2 TEXT, Unused3 TEXT, Unused4 TEXT);
INSERT INTO SystemOptions (Name, Value, Unused1, Unused2, Unused3, Unused4) VALUES
  ('UcamRotation', '0', '', '', '', ''),
  ('DcamRotation', '0', '768', '768', '500', ''),
  ('PickHeightBase', '-15', '', '', '', ''),
  ('PlaceHeightBase', '-16', '', '', '', ''),
  ('NeedleHigh', '-18.5', '', '', '', ''),
  ('Head1Nozzle', 'CN040', '1', '', '', ''),
  ('Head2Nozzle', 'CN065', '1', '', '', ''),
  ('NozzleBank1', 'CN100', '-10', '-12', '-11', '-12.5'),
  ('NozzleBank2', 'CN140', '-10', '-12', '-11', '-12.5'),
  ('NozzleBank3', 'Empty', '-10', '-12', '-11', '-12.5'),
  ('NozzleBank4', 'CN220', '-10', '-12', '-11', '-12.5'),
  ('NozzleBank5', 'Empty', '-10', '-12', '-11', '-12.5'),
  ('SNCode', '583164', '', '', '', ''),
  ('Language', 'english', '', '', '', '');

-- Row order is part of the schema: origin, scale, minimum, maximum.
CREATE TABLE LinerEncoder (Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC);
INSERT INTO LinerEncoder (Name, X, Y) VALUES
  ('Origin', 5000, 40000),
  ('Scale', 100, 1000),
  ('Min', 0, 0),
  ('Max', 60000, 450000);

CREATE TABLE PlacementHead (
  Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, DeviceName TEXT, Focus NUMERIC,
  Exposure NUMERIC, Scale NUMERIC, Light NUMERIC);
INSERT INTO PlacementHead (Name, X, Y, DeviceName, Focus, Exposure, Scale, Light) VALUES
  ('TracePosition', 120, 360, '', 0, 0, 0, 0),
  ('Ucam', 0, 0, 'sim:ucam', 50, 20, 1.5, 60),
  ('Head1', -40, 0, '', 0, 0, 0, 0),
  ('Head2', -60, 0, '', 0, 0, 0, 0),
  ('Needle', -20, 25, '', 0, 0, 0, 0);

-- Origin's Light is the default moving speed; Dump's Scale is the platform light size.
CREATE TABLE Platform (
  Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, DeviceName TEXT, Focus NUMERIC,
  Exposure NUMERIC, Scale NUMERIC, Light NUMERIC);
INSERT INTO Platform (Name, X, Y, DeviceName, Focus, Exposure, Scale, Light) VALUES
  ('Origin', 0, 0, '', 0, 0, 0, 80),
  ('Dcam', 60, -10, 'sim:dcam', 50, 10, 0.8, 40),
  ('Dump', 20, -25, '', 0, 0, 30, 0),
  ('NozzleBank1', 440, -20, '', 0, 0, 0, 0),
  ('NozzleBank2', 455, -20, '', 0, 0, 0, 0),
  ('NozzleBank3', 470, -20, '', 0, 0, 0, 0),
  ('NozzleBank4', 485, -20, '', 0, 0, 0, 0),
  ('NozzleBank5', 500, -20, '', 0, 0, 0, 0);

-- The 29 stacks first, then the two marks as rows 30 and 31.
CREATE TABLE LeftStackBank (
  Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO LeftStackBank (Name, X, Y, NeedleX, NeedleY)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 29)
  SELECT printf('LeftStack%02d', i), 30, 20 + 10 * (i - 1), 20, 23.5 + 10 * (i - 1) FROM n;
INSERT INTO LeftStackBank (Name, X, Y, NeedleX, NeedleY) VALUES
  ('Mark1', 10, 10, 0, 0),
  ('Mark2', 10, 310, 0, 0);

CREATE TABLE RightStackBank (
  Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO RightStackBank (Name, X, Y, NeedleX, NeedleY)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 29)
  SELECT printf('RightStack%02d', i), 520, 20 + 10 * (i - 1), 530, 23.5 + 10 * (i - 1) FROM n;
INSERT INTO RightStackBank (Name, X, Y, NeedleX, NeedleY) VALUES
  ('Mark1', 540, 10, 0, 0),
  ('Mark2', 540, 310, 0, 0);

CREATE TABLE VibrationFeeder (
  Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, Rotation NUMERIC, PickDelay NUMERIC,
  Materiel TEXT);
INSERT INTO VibrationFeeder (Name, X, Y, Rotation, PickDelay, Materiel)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
  SELECT printf('VibrationFeeder%02d', i), 150 + 8 * (i - 1), -30, 0, 0, '' FROM n;

CREATE TABLE Tray (
  Name TEXT NOT NULL PRIMARY KEY, LeftTopX1 NUMERIC, LeftTopY1 NUMERIC, LeftTopX2 NUMERIC,
  LeftTopY2 NUMERIC, RightBottomX1 NUMERIC, RightBottomY1 NUMERIC, RightBottomX2 NUMERIC,
  RightBottomY2 NUMERIC, [Column] NUMERIC, [Row] NUMERIC, Rotation NUMERIC, Materiel TEXT,
  CurrentNum NUMERIC);
INSERT INTO Tray VALUES
  ('Tray01', 158, 396, 162, 394, 266, 360, 270, 358, 10, 4, 0, '', 1),
  ('Tray02', 288, 396, 292, 394, 396, 360, 400, 358, 10, 4, 0, '', 1);
INSERT INTO Tray
  WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 90)
  SELECT printf('Tray%02d', i), 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, '', 1 FROM n;

-- The footprint column is spelled Material in this table.
CREATE TABLE BulkBank (
  Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, RoiX NUMERIC, RoiY NUMERIC, Bulk TEXT,
  Max NUMERIC, Material TEXT, Rotation NUMERIC, V1 NUMERIC, V2 NUMERIC, V3 NUMERIC);
INSERT INTO BulkBank
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 99)
  SELECT printf('Bulk%02d', i), 420 + 12 * ((i - 1) % 9), 320 + 8 * ((i - 1) / 9), 800, 600, 'R0402',
         10, '', 0, 0.7, NULL, NULL FROM n;

-- Opened as table models by the system-options page; nothing reads them.
CREATE TABLE UcamMarkLib (Name TEXT, Value TEXT, Unused1 TEXT, Unused2 TEXT);
CREATE TABLE DcamChipLib (Name TEXT, P1 NUMERIC, P2 NUMERIC, P3 NUMERIC, Comment TEXT);
