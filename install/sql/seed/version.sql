-- version.db: the version text shown in the title bar.
CREATE TABLE Options (Name TEXT NOT NULL PRIMARY KEY, Value TEXT);
INSERT INTO Options (Name, Value) VALUES ('version', '1.0');
