"""The program's log file, and the background work that runs beside it.

Every log line of the program arrives through message() and is written and flushed before the
call returns: the program holds the interpreter between calls, so a line left to a background
thread could wait indefinitely and be lost at exit. Lines go to "log/<date>.log" in the work
directory, a new file each day; files older than KEEP_DAYS are removed by the housekeeping thread
that start() begins and stop() ends. message() works before start() and after stop() as well.
"""
import datetime
import os
import threading
import time

import base

KEEP_DAYS = 30
_HOUSEKEEPING_PERIOD = 3600.0

_lock = threading.RLock()
_log = None          # the open log file
_log_day = None      # the day it belongs to
_worker = None
_stop = threading.Event()


def log_dir():
    return base.work_dir() + "log/"


def _file_for_today():
    """The open log file of today, opening (or switching to) it when needed. Holds _lock."""
    global _log, _log_day
    day = time.strftime("%Y-%m-%d")
    if _log is None or _log_day != day:
        _close()
        os.makedirs(log_dir(), exist_ok=True)
        _log = open(log_dir() + day + ".log", "a", encoding="utf-8", errors="replace")
        _log_day = day
    return _log


def _close():
    global _log, _log_day
    if _log is not None:
        try:
            _log.flush()
            os.fsync(_log.fileno())
        finally:
            _log.close()
            _log, _log_day = None, None


def remove_old_logs(now=None):
    """Removes the day files older than KEEP_DAYS; returns their names."""
    limit = (time.time() if now is None else now) - KEEP_DAYS * 86400
    removed = []
    try:
        entries = sorted(os.listdir(log_dir()))
    except OSError:
        return removed
    for entry in entries:
        path = log_dir() + entry
        if entry.endswith(".log") and os.path.isfile(path) and os.path.getmtime(path) < limit:
            try:
                os.remove(path)
                removed.append(entry)
            except OSError:
                pass
    return removed


def _housekeeping():
    while not _stop.is_set():
        remove_old_logs()
        _stop.wait(_HOUSEKEEPING_PERIOD)


def start():
    """Opens the log and starts the housekeeping thread (once)."""
    global _worker
    with _lock:
        _file_for_today()
        if _worker is None or not _worker.is_alive():
            _stop.clear()
            _worker = threading.Thread(target=_housekeeping, name="log-housekeeping", daemon=True)
            _worker.start()
    return "ok"


def stop():
    """Ends the housekeeping thread and closes the log, with its lines on disk. Safe to repeat."""
    global _worker
    _stop.set()
    worker, _worker = _worker, None
    if worker is not None and worker is not threading.current_thread():
        worker.join(timeout=2.0)
    with _lock:
        _close()
    return "ok"


def message(msg):
    """{"opt": "log", "context": line}: appends the line, with the time, to the log."""
    if not isinstance(msg, dict) or msg.get("opt") != "log":
        return "unknown message"
    line = msg.get("context", "")
    stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]
    with _lock:
        log = _file_for_today()
        log.write("%s %s\n" % (stamp, line if isinstance(line, str) else str(line)))
        log.flush()
    return "ok"
