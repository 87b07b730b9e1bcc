# shellcheck shell=bash
# Sourced by the scripts that run Dorvel on a desktop where every source of quiet can be followed
# (inside a private session bus). `start_stand_in_desktop DIR PROGRAM` puts GNOME's notification
# setting in a keyfile under DIR (our own copy of its one key), names the session GNOME's, then
# starts PROGRAM, the stand-in desktop (tests/support/desktop_stand_in), with its screensaver and
# notification services; it is switched by lines written to descriptor 3, and its process is
# added to the array `started_pids` (scripts/checks.sh).
start_stand_in_desktop() {
    local dir=$1 program=$2
    mkdir -p "$dir/schemas" "$dir/config"
    cat >"$dir/schemas/org.gnome.desktop.notifications.gschema.xml" <<'SCHEMA'
<schemalist>
  <schema id="org.gnome.desktop.notifications" path="/org/gnome/desktop/notifications/">
    <key name="show-banners" type="b"><default>true</default></key>
  </schema>
</schemalist>
SCHEMA
    glib-compile-schemas "$dir/schemas"
    # The program follows that setting only in a GNOME session.
    export GSETTINGS_SCHEMA_DIR="$dir/schemas" GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME
    export XDG_CONFIG_HOME="$dir/config"
    mkfifo "$dir/desktop.in"
    "$program" <"$dir/desktop.in" >"$dir/desktop.out" 2>&1 &
    started_pids+=($!)
    exec 3>"$dir/desktop.in"
    wait_for 10 grep -q ready "$dir/desktop.out" || { cat "$dir/desktop.out" >&2; return 1; }
}
