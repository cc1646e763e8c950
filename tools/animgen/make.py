"""Writes all six animation files into public/rive/: python3 tools/animgen/make.py"""
import runpy
import os

HERE = os.path.dirname(os.path.abspath(__file__))
for script in ("backdrop.py", "title.py", "paddle.py", "capsules.py", "banner.py", "hud.py"):
    runpy.run_path(os.path.join(HERE, script), run_name="__main__")
