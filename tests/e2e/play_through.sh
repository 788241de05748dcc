#!/usr/bin/env bash
# The game played through as a player would: the title, the five stages with
# scripted swings, digit keys read off the screen, clicks, arrow rounds and a
# crash in stage model, then the result screen, whose score text and picture
# must be what that play scores (checked against the engine's own drawing of
# them). Careless input on the way: random keys and clicks in every scene,
# the pointer off the window, the window minimized and restored mid-stage.
# Closing the window then ends the game normally.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/play/session.sh"
dir=$(e2e_workdir play_through data)
play_game pictures "$dir"
echo "play_through: ok"
