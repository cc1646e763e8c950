"""Writes all six animation files into public/rive/, or into FOLDER: python3 tools/animgen/make.py [FOLDER]"""
import os
import runpy
import sys

import common

HERE = os.path.dirname(os.path.abspath(__file__))
if len(sys.argv) > 2:
    sys.exit("usage: make.py [FOLDER]")
if len(sys.argv) == 2:
    if not os.path.isdir(sys.argv[1]):
        sys.exit("make.py: no such folder: " + sys.argv[1])
    common.OUT = os.path.abspath(sys.argv[1])
for script in ("backdrop.py", "title.py", "paddle.py", "capsules.py", "banner.py", "hud.py"):
    runpy.run_path(os.path.join(HERE, script), run_name="__main__")
