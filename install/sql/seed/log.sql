-- log.db: the production log. Rows of log are written by the Python log functions; attch holds the
-- selections of the log page.
CREATE TABLE log (Time TEXT, Name TEXT, Type TEXT, Value TEXT, Extend TEXT, Image TEXT);
CREATE INDEX log_time ON log (Time);
CREATE TABLE attch (Name TEXT NOT NULL PRIMARY KEY, Value TEXT, Extend TEXT);
INSERT INTO attch (Name, Value, Extend) VALUES ('Date', '', ''), ('File', '', '');
