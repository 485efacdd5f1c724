#!/usr/bin/env bash
# Writes a minimal game into $1 whose start script waits for ever (Wait V[0] with V[0] = 32767),
# with its configuration in $1/win. Other start scripts wait for the player in other ways:
# begin-marker.dsd at the key-wait marker of a text (ShowText 0, 8 of the text 02 00; End),
# begin-button.dsd for a click (WaitButton V[0]; End), begin-choice.dsd over an armed area choice
# (ArmAreaSelect V[0], V[1], 0x10, 0x0E; a Jump to itself; End; the table: area 1 at 0,0-100,100).
set -euo pipefail
dir=$1
mkdir -p "$dir/win"
cd "$dir"
head -c 1024 /dev/zero > save0.dat
head -c 1024 /dev/zero > save1.dat
head -c 16 /dev/zero > save2.dat
head -c 7168 /dev/zero > gaiji.G
# An 8-bit BMP header with a 256-entry colour table and one pixel.
{ printf 'BM\x3a\x04\x00\x00\x00\x00\x00\x00\x36\x04\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x08\x00'
  head -c 24 /dev/zero; head -c 1028 /dev/zero; } > palbase.bmp
# SetVarImm V[0], 32767; Wait V[0]; Jump 6
printf '\x18\x00\x00\x00\xff\x7f\x21\x00\x00\x00\x0a\x00\x06\x00' > begin.dsd
printf '\x15\x00\x00\x00\x08\x00\x00\x00\x02\x00' > begin-marker.dsd
printf '\x1e\x00\x00\x00\x00\x00' > begin-button.dsd
printf '\x40\x00\x00\x00\x01\x00\x10\x00\x0e\x00\x0a\x00\x0a\x00\x00\x00\x01\x00\x00\x00\x00\x00\x64\x00\x64\x00\x00\x00' > begin-choice.dsd
printf '[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nTitle=Bench\r\n' > win/VELE.INI
