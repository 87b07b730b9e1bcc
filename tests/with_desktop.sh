#!/usr/bin/env bash
# Runs a test on a private session bus and a private X display of its own.
exec dbus-run-session -- xvfb-run -a -s "-nolisten tcp" "$@"
