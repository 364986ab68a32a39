"""A scripted stand-in for the installed modules "database" and "file" of the production run: each
call is recorded (function name, then its arguments) and answered from the queue of its verb, or
with the verb's default. A queued "raise" makes the call fail as a Python error would."""
calls = []
replies = {}
DEFAULTS = {
    "work_md5": "false",
    "sync": "ok",
    "is-over": "true",
    "work-status": {"currentPanel": 2, "currentComp": 3, "compCount": 5},
    "next-action": {"action": "origin-fix"},  # holds the cycle until the test clears the flag
    "rows-to-place": [],
    "unread-marks": [],
    "board_changed": "ok",
    "board_outline": [],  # nothing known of the board: nothing bounded
    "board_bounded": True,
}


def reset():
    del calls[:]
    replies.clear()


def queue(verb, *answers):
    replies.setdefault(verb, []).extend(answers)


def _answer(function, args, verb):
    calls.append([function] + list(args))
    waiting = replies.get(verb)
    answer = waiting.pop(0) if waiting else DEFAULTS.get(verb, "")
    if answer == "raise":
        raise RuntimeError("scripted failure of %s" % verb)
    return answer


def work_strategy(verb, *args):
    return _answer("work_strategy", (verb,) + args, verb)


def board_changed(name):
    return _answer("board_changed", (name,), "board_changed")


def board_outline(name, *corners_only):
    return _answer("board_outline", (name,) + corners_only, "board_outline")


def board_bounded(name):
    return _answer("board_bounded", (name,), "board_bounded")


def work_md5(opt, name):
    return _answer("work_md5", (opt, name), "work_md5")


def loginput_opt(*args):
    return _answer("loginput_opt", args, "loginput_opt")


def loginput_attch(*args):
    return _answer("loginput_attch", args, "loginput_attch")
