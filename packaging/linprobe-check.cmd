@echo off
rem SPDX-License-Identifier: MIT
rem Starts linprobe-check.py, which lies beside this file, with Python 3:
rem through the py launcher where it is installed, else as python.
setlocal
where py >nul 2>nul
if %errorlevel% equ 0 (
    py -3 "%~dp0linprobe-check.py" %*
) else (
    python "%~dp0linprobe-check.py" %*
)
exit /b %errorlevel%
