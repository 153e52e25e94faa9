"""End to end: the real program shows its start page in a frameless dark window of the first-run
size, and a development build leaves the start page for a loopback web application."""

import os
import sys
import time

from e2e_support import (check, run_scenarios, LoopbackServer, brightest, Program, WindowManager, close_to, find_window, geometry,
                         has_frame, pixel, screenshot, wait_for)

SCREEN = (1920, 1080)
BACKGROUND = (9, 9, 11)


def start_page(binary, shots):
    program = Program(binary)
    try:
        window = find_window("Velmor")
        check(window is not None, "the main window appears")
        if not window:
            print(program.output())
            return
        shot_path = os.path.join(shots, "start-page.png")

        def logo_drawn():
            # The logo (white, or grey when offline) sits in the middle of the page.
            x, y, width, height = geometry(window)
            shot = screenshot(shot_path)
            return brightest(shot, x + width // 2 - 80, y + height // 2 - 220, 160, 200) > 0.35

        # A loaded machine may take several seconds to start the web process.
        check(bool(wait_for(logo_drawn, 60, interval=1.0)), "the start page is drawn with its logo")
        time.sleep(1.0)
        x, y, width, height = geometry(window)
        check((width, height) == (1766, 950), f"first-run size 1766x950 (got {width}x{height})")
        check((x, y) == (77, 65), f"centred at (77, 65) (got ({x}, {y}))")
        check(not has_frame(window), "no window-manager frame")
        shot = screenshot(shot_path)
        check(close_to(pixel(shot, x + width // 2, y + 18), BACKGROUND), "dark title bar")
        check(close_to(pixel(shot, x + 20, y + height - 60), BACKGROUND), "dark page background")
        # The brand label "Velmor" at the title bar's left is light text on the dark bar.
        label = any(sum(pixel(shot, x + dx, y + dy)) > 300 for dx in range(10, 80, 2)
                    for dy in range(12, 24, 2))
        check(label, "the title bar carries the brand label")
        check(program.process.poll() is None, "still running")
    finally:
        program.stop()


def leaves_for_web_app(binary, shots):
    app = LoopbackServer(b"<html><body style='margin:0;background:#20c040'>app</body></html>")
    program = Program(binary, env={"VELMOR_URL": app.url})
    try:
        window = find_window("Velmor")
        check(window is not None, "dev build: the main window appears")
        navigated = wait_for(lambda: app.navigations(), 60)
        check(bool(navigated), "dev build: the window navigates to the web application")
        time.sleep(1.5)
        if window:
            x, y, width, height = geometry(window)
            shot = screenshot(os.path.join(shots, "web-app.png"))
            check(close_to(pixel(shot, x + width // 2, y + height // 2), (0x20, 0xC0, 0x40), 30),
                  "dev build: the web application is shown")
    finally:
        program.stop()
        app.close()



if __name__ == "__main__":
    sys.exit(run_scenarios(start_page, leaves_for_web_app))
