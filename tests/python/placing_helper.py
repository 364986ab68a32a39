"""A stand-in for the production run, started and killed again and again by test_strategy.py: it makes
the run's calls in the run's order and puts parts on a board kept in a file outside the process.

Each placement: "set-comp-placing" (the assembly cycle announces the place motion), the motion
(a short sleep), the part lands (a line in the board file, flushed), "set-comp-done". Asked about
interrupted placements, it answers as an operator looking at the board would.
Arguments: job name, board file. It prints "placing <designator>" just before each placement."""
import os
import sys
import time


def main(job, board_path):
    import database
    designators = dict(enumerate(database._strategy_call(job, lambda s: [
        r[0] for r in s.run.db.execute("SELECT Designator FROM Component ORDER BY rowid")])))

    def on_board():
        with open(board_path, encoding="utf-8") as board:
            return board.read().split()

    with open(board_path, "a", encoding="utf-8") as board:
        database.work_strategy("sync", job)
        for _ in range(1000):
            answer = database.work_strategy("next-action")
            kind = answer["action"]
            if kind == "abort":
                return 0
            if kind == "affine-panel":
                database.work_strategy("affine-panel-ok", answer["pts"])  # the marks where they were taught
            elif kind == "pause" and answer.get("tip") == "placing":
                board_now = on_board()
                database.work_strategy("settle-placing", job, {
                    str(item["id"]): "done" if item["designator"] in board_now else "again"
                    for item in answer["items"]})
            elif kind == "assemble":
                for key in ("1", "2"):
                    if key not in answer:
                        continue
                    row = answer[key]
                    print("placing %s" % designators[row], flush=True)
                    database.work_strategy("set-comp-placing", "", row)
                    time.sleep(0.002)
                    board.write(designators[row] + "\n")
                    board.flush()
                    time.sleep(0.002)
                    database.work_strategy("set-comp-done", "", row)
            else:
                print("unexpected %r" % answer, flush=True)
                return 2
    return 3


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
