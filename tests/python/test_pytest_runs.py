"""The pytest runs that CTest starts keep their temporary folders apart: pytest's default place is one
per user, where a run prunes the older numbered folders while other runs of the suite still use them."""
import json
import os
import subprocess
from pathlib import Path

import pytest

BUILD = os.environ.get("DAVADI_CTEST_DIR")


@pytest.mark.skipif(not BUILD, reason="needs the build directory (run through CTest)")
def test_each_pytest_run_has_a_temporary_folder_of_its_own():
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=BUILD, capture_output=True, text=True,
                             timeout=120, check=True)
    runs = {t["name"]: t["command"] for t in json.loads(listing.stdout)["tests"]
            if "pytest" in t.get("command", [])}
    assert len(runs) > 1
    folders = {}
    for name, command in runs.items():
        given = [a.split("=", 1)[1] for a in command if a.startswith("--basetemp=")]
        assert len(given) == 1 and Path(given[0]).name == "pytest-" + name, (name, command)
        folders[name] = given[0]
    assert len(set(folders.values())) == len(folders)
