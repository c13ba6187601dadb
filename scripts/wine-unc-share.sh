#!/bin/sh
# Gives a wine prefix the share \\localhost\C$ (its drive C:), for the tests
# of the plug-in on UNC names: wine maps \\SERVER\SHARE through
# dosdevices/unc/SERVER/SHARE. Without the prefix's drive C:, does nothing.
#   wine-unc-share.sh PREFIX
set -eu
prefix=$1
[ -e "$prefix/dosdevices/c:" ] || exit 0
mkdir -p "$prefix/dosdevices/unc/localhost"
ln -sfn ../../c: "$prefix/dosdevices/unc/localhost/c\$"
