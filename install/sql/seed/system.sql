-- system.db: switches of the installation.
-- pitch2: the machine has a safety cover; ShootingHeightBase: base height of the platform-camera
-- alignment (mm); NozzleBankExist: the machine has a nozzle bank; FeedTwice: feed a shared pitch-4
-- stack twice for two heads; pitch4: write the production log; pitch2back: origin-correction choice.
CREATE TABLE Options (Name TEXT NOT NULL PRIMARY KEY, Value TEXT);
INSERT INTO Options (Name, Value) VALUES
  ('pitch2', '1'),
  ('ShootingHeightBase', '-4'),
  ('NozzleBankExist', '1'),
  ('FeedTwice', '0'),
  ('pitch4', '1'),
  ('pitch2back', '0');
