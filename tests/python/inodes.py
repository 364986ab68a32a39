"""A file made anew under the inode number of one just deleted, as a file system gives a freed number
to a file made after (ext4 gives the lowest free number of the folder's group)."""
import os


def make_under(path, inode, make, attempts=64):
    """Makes file `path` through make(path) under inode number `inode` where the file system gives
    that number again; whether it got it. Empty files are made beside it until one gets the number
    (each takes the lowest free one, so those below go first); that one is removed and `path` made
    at once. The others are removed at the end. While a process holds the old file open, its number
    is given to no file: the first number above it ends the tries."""
    fillers = []
    try:
        for attempt in range(attempts):
            fillers.append(os.path.join(os.path.dirname(path), ".filler%d" % attempt))
            with open(fillers[-1], "w"):
                pass
            found = os.stat(fillers[-1]).st_ino
            if found == inode:
                os.remove(fillers.pop())
            if found >= inode:  # above it: the number is not free
                break
        make(path)
        return os.stat(path).st_ino == inode
    finally:
        for filler in fillers:
            os.remove(filler)
