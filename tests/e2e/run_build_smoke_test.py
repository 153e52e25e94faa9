"""Smoke test of the optimised program that the run command builds: it starts under a window
manager on a private session bus and shows its start page in its window."""

import sys

from e2e_support import run_scenarios
from start_page_test import start_page

if __name__ == "__main__":
    sys.exit(run_scenarios(start_page))
