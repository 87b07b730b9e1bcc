#!/usr/bin/env bash
# Runs the real program in headless desktop sessions and reports, per session, as a user would
# see it: the window system Dorvel chose, whether its window keeps the "on top" state, whether
# another window activated over it covers it, and whether Dorvel is above that window again
# after it speaks. Sessions: openbox on Xvfb (plain X11), and the Wayland compositors mutter,
# weston and sway, each with XWayland and a Wayland session's environment (WAYLAND_DISPLAY,
# DISPLAY, XDG_SESSION_TYPE=wayland, QT_QPA_PLATFORM unset). Each Wayland session runs Dorvel
# as it starts by itself, with QT_QPA_PLATFORM=wayland (a user's choice of native Wayland), and
# with a DISPLAY that names no X server (the fallback); under sway also with the other window
# tiled. Then weston and sway run with an output at scale 2, where Dorvel's window is captured
# on X11 and on native Wayland, to show what XWayland costs on scaled outputs.
# Under KWin (kwin_wayland --virtual, with XWayland, XDG_CURRENT_DESKTOP=KDE) and mutter also a
# film: an X11 window made fullscreen and active over Dorvel, which must step back from on top
# and keep quiet, and come back on top when it ends, the keyboard never taken meanwhile; under
# KWin a native Wayland fullscreen foot over the installed copy (its desktop file found through
# XDG_DATA_DIRS), which must keep it quiet, and what an uninstalled copy says instead.
# labwc (Debian 13: Dorvel on the layer shell) runs its own checks: the kept place over two starts, the tooltip
# and tray menu of a waybar along the bottom edge, started before or after Dorvel, on the top
# or the bottom layer, with Dorvel at its default place or kept in the bottom-right corner;
# Dorvel over a maximized foot, the keyboard left to foot, and quiet while foot is fullscreen.
#
# Prints a Markdown table per part (the ones in docs/desktops.md) and keeps the captures and
# logs in <build folder>/desktop-check/. Takes about a minute and a half; not part of CI.
# As root, the sessions run as the user "dorveldesk" (or $DORVEL_DESKTOP_USER), made when
# missing (sway refuses root).
# Usage: scripts/check_desktops.sh [build folder [session...]]
#   build folder: default build/, built first when out of date
#   sessions: any of openbox mutter weston sway kwin labwc; by default all of them
set -euo pipefail

# shellcheck source=scripts/checks.sh
. "$(dirname "$0")/checks.sh"

# ---------------------------------------------------------------------------------------------
# One session, run as the session user inside its own D-Bus session bus:
#   check.sh --session <openbox|mutter|weston|sway|kwin|labwc> <scale> <work folder>
# Prints "ROW|..." and "SCALED|..." lines for the report; its notes go to standard error.
# ---------------------------------------------------------------------------------------------
if [ "${1:-}" = --session ]; then
    name="$2"
    scale="$3"
    top="$4"
    work="$top/$name-$scale"
    mkdir -p "$work/runtime" "$work/shots"
    chmod 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime"
    unset WAYLAND_DISPLAY DISPLAY XAUTHORITY QT_QPA_PLATFORM SWAYSOCK XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP
    background=204060 # the desktop's colour, where the session lets it be set
    cover=ff00ff      # the other window: one colour all over

    note() { echo "[$name@$scale] $*" >&2; }

    tmp="$work"
    trap stop_started EXIT
    trap 'exit 1' INT TERM HUP

    wayland_socket() {
        local socket
        for socket in "$XDG_RUNTIME_DIR"/wayland-[0-9]* "$XDG_RUNTIME_DIR"/dorvel-*; do
            [ -S "$socket" ] && { basename "$socket"; return 0; }
        done
        return 1
    }

    session_type=wayland
    wayland_display=""
    can_shoot="" # whether shoot FILE can capture the whole output
    case "$name" in
        openbox)
            session_type=x11
            start_xvfb 1280x800 >/dev/null || { note "Xvfb did not start on a free display"; exit 1; }
            xsetroot -solid "#$background"
            start_wm openbox >"$work/why" || { note "$(cat "$work/why")"; exit 1; }
            shoot() { import -window root "$1"; }
            can_shoot=yes
            ;;
        mutter)
            mutter --headless --wayland --wayland-display=dorvel-mutter \
                --virtual-monitor 1280x800 >"$work/compositor.log" 2>&1 &
            started_pids+=($!)
            ;;
        kwin)
            # As in a Plasma session: the desktop's name, and the installed copy's desktop file
            # where KWin looks for the protocols a program may use.
            export XDG_CURRENT_DESKTOP=KDE
            # KWin reads desktop files through KDE's service cache, which it makes in its cache
            # folder from the applications menu; a Plasma session ships that menu, here a
            # minimal one stands in. KWIN_UTILS says which entry it found for a program.
            mkdir -p "$work/cache" "$work/xdg/menus"
            printf '<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>\n' \
                >"$work/xdg/menus/applications.menu"
            XDG_DATA_DIRS="$top/installed/share:/usr/local/share:/usr/share" \
                XDG_CONFIG_DIRS="$work/xdg:/etc/xdg" XDG_CACHE_HOME="$work/cache" \
                QT_LOGGING_RULES="KWIN_UTILS.debug=true" \
                kwin_wayland --virtual --xwayland --socket=dorvel-kwin --width=1280 \
                --height=800 --no-lockscreen --no-global-shortcuts \
                >"$work/compositor.log" 2>&1 &
            started_pids+=($!)
            ;;
        weston)
            printf '[core]\nxwayland=true\n[shell]\npanel-position=none\n' >"$work/weston.ini"
            printf 'background-color=0xff%s\n' "$background" >>"$work/weston.ini"
            weston --config="$work/weston.ini" --backend=headless-backend.so --use-pixman \
                --width=1280 --height=800 --scale="$scale" --xwayland --socket=dorvel-weston \
                --debug --idle-time=0 >"$work/compositor.log" 2>&1 &
            started_pids+=($!)
            # The screenshooter saves into its current folder; the compositor's debug option
            # lets it capture.
            shoot() {
                local before
                before="$(ls "$work/shots")"
                (cd "$work/shots" && timeout 10 weston-screenshooter) || return 1
                local made
                made="$(comm -13 <(echo "$before") <(ls "$work/shots") | head -n 1)"
                [ -n "$made" ] && mv "$work/shots/$made" "$1"
            }
            can_shoot=yes
            ;;
        labwc)
            # labwc's defaults; the output's size and the desktop's colour come once it runs.
            mkdir -p "$work/labwc"
            : >"$work/labwc/autostart"
            WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
                labwc --config-dir "$work/labwc" >"$work/compositor.log" 2>&1 &
            started_pids+=($!)
            shoot() { grim "$1"; }
            can_shoot=yes
            ;;
        sway)
            printf 'output HEADLESS-1 resolution 1280x800 scale %s bg #%s solid_color\n' \
                "$scale" "$background" >"$work/sway.conf"
            # The window rules the README gives, for both window systems.
            cat >>"$work/sway.conf" <<'RULES'
xwayland enable
for_window [app_id="io.github.jolkingdorvel.JolkingDorvel"] floating enable, sticky enable
for_window [class="Jolking Dorvel"] floating enable, sticky enable
RULES
            [ "$scale" = 1 ] || printf 'default_border none\ndefault_floating_border none\n' \
                >>"$work/sway.conf"
            WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
                sway -c "$work/sway.conf" >"$work/compositor.log" 2>&1 &
            started_pids+=($!)
            shoot() { grim "$1"; }
            can_shoot=yes
            ;;
    esac
    compositor_pid="${started_pids[0]}"

    if [ "$name" != openbox ]; then
        wait_for 20 wayland_socket >/dev/null || { note "no Wayland socket"; exit 1; }
        wayland_display="$(wayland_socket | head -n 1)"
        export WAYLAND_DISPLAY="$wayland_display"
        wait_for 20 x_display_of "$compositor_pid" >/dev/null || { note "no X display"; exit 1; }
        DISPLAY="$(x_display_of "$compositor_pid")"
        export DISPLAY
        auth="$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* "$XDG_RUNTIME_DIR"/xauth_* \
            2>/dev/null | head -n 1)" || true
        [ -n "$auth" ] && export XAUTHORITY="$auth"
        if [ "$name" = sway ]; then
            SWAYSOCK="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)"
            export SWAYSOCK
        fi
    fi
    note "WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-} DISPLAY=$DISPLAY"

    # Speech goes to a file on ALSA's null device: its time stamp tells when Dorvel last spoke.
    speech="$work/speech.raw"
    printf 'pcm.!default { type file slave { pcm { type null } } file "%s" format "raw" }\n' \
        "$speech" >"$work/asound.conf"
    printf 'ctl.!default { type null }\n' >>"$work/asound.conf"

    # start_dorvel MODE PROGRAM [NAME=VALUE...]: "native" is a user's QT_QPA_PLATFORM=wayland;
    # any other mode leaves the choice of window system to the program. The NAME=VALUE pairs
    # are added to its environment. Waits for the greeting; sets dorvel_pid.
    start_dorvel() {
        local choice=("${@:3}")
        [ "$1" = native ] && choice+=(QT_QPA_PLATFORM=wayland)
        rm -f "$speech"
        (cd "$work" && exec env -u QT_QPA_PLATFORM XDG_SESSION_TYPE="$session_type" \
            ALSA_CONFIG_PATH="$work/asound.conf" "${choice[@]}" "$2") \
            >"$work/dorvel-$1.log" 2>&1 &
        dorvel_pid=$!
        started_pids+=("$dorvel_pid")
        wait_for 30 test -e "$speech" || { note "no greeting"; return 1; }
        sleep 1 # the window maps and settles
    }
    stop_dorvel() { stop_pid "$dorvel_pid"; }

    # The window system the running program loaded: its platform plugin.
    platform_of() {
        local plugins
        plugins="$(grep -oE 'libq(xcb|wayland-generic|wayland-egl)\.so' "/proc/$1/maps" | sort -u)"
        case "$plugins" in
            libqxcb.so) [ "$session_type" = wayland ] && echo "X11 (XWayland)" || echo "X11" ;;
            libqwayland*) echo "Wayland" ;;
            *) echo "unknown: ${plugins:-none}" ;;
        esac
    }

    # x_window TITLE-PATTERN: the visible X11 window with that title.
    x_window() { timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

    # spoke_since TIME: the speech tool was started after TIME (seconds since the epoch).
    spoke_since() { awk -v a="$(stat -c %.9Y "$speech")" -v b="$1" 'BEGIN { exit !(a > b) }'; }
    # spoke_again: how soon a phrase starts from now, within 15 s.
    spoke_again() {
        local t0
        t0="$(date +%s.%N)"
        if wait_for 15 spoke_since "$t0"; then
            awk -v a="$(stat -c %.9Y "$speech")" -v b="$t0" 'BEGIN { printf "spoke after %.1f s", a - b }'
        else
            echo "no phrase within 15 s"
        fi
    }

    # hidden_share ALONE NOW RECT: the share of Dorvel's window (a rectangle of the captures)
    # that no longer shows what it showed alone. The mouth and the bubble change a little of
    # it while Dorvel speaks; another window over it changes all of it.
    hidden_share() {
        convert "$1" "$2" -crop "$3" +repage -compose difference -composite -colorspace gray \
            -threshold 8% -format '%[fx:round(mean*100)]' info:
    }

    # verdict STACKING SHARE: above or below the other window, from the session's stacking
    # order where it tells, else from the captures.
    verdict() {
        local stacking="$1" share="$2" capture=""
        [ -n "$share" ] && capture="capture: $share% of its window hidden"
        case "$stacking" in
            above* | below*) echo "${stacking%)}${capture:+; $capture})" ;;
            *)
                if [ -z "$share" ]; then
                    echo "not readable"
                elif ((share >= 50)); then
                    echo "below ($capture)"
                else
                    echo "above ($capture)"
                fi
                ;;
        esac
    }

    # where_dorvel_is SHOT: the verdict now, from the stacking order and a capture named after
    # SHOT compared with the one of Dorvel alone. Reads the caller's mode, dorvel_x and rect.
    where_dorvel_is() {
        local stacking share=""
        stacking="$(above_by_stacking "$dorvel_x")"
        [ -n "$rect" ] && shoot "$work/shots/$mode-$1.png" && share="$(hidden_share \
            "$work/shots/$mode-alone.png" "$work/shots/$mode-$1.png" "$rect")"
        verdict "$stacking" "$share"
    }

    # The sway tree's floating windows, bottom to top: "title shell" lines.
    sway_floating() {
        swaymsg -t get_tree | jq -r '.. | objects | select(.type? == "workspace")
            | .floating_nodes[] | "\(.name)\t\(.shell)"'
    }

    # above_by_stacking WINDOW: what the session's own stacking order says, where it tells.
    above_by_stacking() {
        local dorvel_x="$1" stack pos_d pos_c
        if [ "$name" = sway ]; then
            stack="$(sway_floating | cut -f1)"
            pos_d="$(grep -nx 'Jolking Dorvel' <<<"$stack" | cut -d: -f1)"
            pos_c="$(grep -nx 'Cover' <<<"$stack" | cut -d: -f1)"
            if [ -n "$pos_d" ] && [ -z "$pos_c" ] && [ "$cover_kind" = tiled ]; then
                echo "above (sway tree: floating over tiled)"
                return
            fi
            [ -n "$pos_d" ] && [ -n "$pos_c" ] || { echo "?"; return; }
            ((pos_d > pos_c)) && echo "above (sway tree)" || echo "below (sway tree)"
            return
        fi
        if [ -n "$dorvel_x" ] && stack="$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null)" \
            && grep -q 'window id' <<<"$stack"; then
            stack="$(grep -oE '0x[0-9a-f]+' <<<"$stack")"
            pos_d="$(grep -nx "$(printf '0x%x' "$dorvel_x")" <<<"$stack" | cut -d: -f1)"
            pos_c="$(grep -nx "$(printf '0x%x' "$cover_x")" <<<"$stack" | cut -d: -f1)"
            [ -n "$pos_d" ] && [ -n "$pos_c" ] || { echo "?"; return; }
            ((pos_d > pos_c)) && echo "above (X11 stacking)" || echo "below (X11 stacking)"
            return
        fi
        echo "not readable"
    }

    # run_case MODE [tiled]: Dorvel, then another window activated over it, then Dorvel speaks.
    # Under sway the other window floats over Dorvel, or with "tiled" stays tiled.
    run_case() {
        cover_kind="${2:-floating}"
        local mode="$1" platform dorvel_x="" state rect="" before after t0
        [ "$cover_kind" = tiled ] && mode="$mode-tiled"
        start_dorvel "$mode" "$top/program-chatty/JolkingDorvelv6" || {
            echo "ROW|$name|$mode|did not start|||"
            return
        }
        platform="$(platform_of "$dorvel_pid")"
        if [ "$platform" != Wayland ]; then
            dorvel_x="$(x_window '^Jolking Dorvel$')" || true
            if [ -z "$dorvel_x" ]; then
                state="no X11 window found"
            elif xprop -id "$dorvel_x" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then
                state="kept (_NET_WM_STATE_ABOVE)"
            else
                state="$(xprop -id "$dorvel_x" _NET_WM_STATE | sed 's/.*= *//')"
                state="dropped (state: ${state:-none})"
            fi
        else
            state="no such request on Wayland"
        fi
        if [ "$name" = sway ]; then
            local rule
            rule="$(swaymsg -t get_tree | jq -r '[.. | objects
                | select(.name? == "Jolking Dorvel" and .type? == "floating_con")][0]
                | if . == null then "" else
                  "floating, sticky \(.sticky), \(.app_id // .window_properties.class)" end')"
            if [ -n "$rule" ]; then
                state="$state; rule: $rule"
            else
                state="top layer (a layer surface, not among sway's windows)"
            fi
        fi
        if [ -n "$can_shoot" ]; then
            # Dorvel's window: what differs from the plain desktop, before anything covers it.
            shoot "$work/shots/$mode-alone.png"
            rect="$(convert "$work/shots/$mode-alone.png" -fill black -opaque "#$background" \
                -fill white +opaque black -format '%@' info:)"
        fi

        # As large as the screen; smaller under sway, whose title bar would leave the image too
        # big for its tile, and the image viewer would then open a panning window as well.
        local size=1280x800
        [ "$name" = sway ] && size=1200x700
        display -title Cover -geometry "$size+0+0" -size "$size" "xc:#$cover" \
            >"$work/cover.log" 2>&1 &
        local cover_pid=$!
        started_pids+=("$cover_pid")
        cover_x="$(x_window '^Cover$')" || note "no cover window"
        if [ "$name" = sway ] && [ "$cover_kind" = tiled ]; then
            swaymsg '[title="^Cover$"] focus' >/dev/null
        elif [ "$name" = sway ]; then
            swaymsg '[title="^Cover$"] floating enable, move position 0 0, focus' >/dev/null
        else
            timeout 5 xdotool windowactivate --sync "$cover_x" 2>/dev/null || true
        fi
        sleep 0.5
        before="$(where_dorvel_is covered)"

        # Wait for an utterance that begins after the other window was activated.
        t0="$(date +%s.%N)"
        if wait_for 20 spoke_since "$t0"; then
            sleep 1
            after="$(where_dorvel_is spoke)"
        else
            after="did not speak again within 20 s"
        fi
        note "$mode: $platform; $state; activated: $before; spoke: $after"
        echo "ROW|$name|$mode|$platform|$state|$before|$after"
        stop_pid "$cover_pid"
        stop_dorvel
    }

    # capture_case MODE: Dorvel's window on the scaled output, cut from a capture. Without
    # window decorations (the session's and Qt's own), the cut is the window's content.
    capture_case() {
        local mode="$1" platform
        local shot="$work/shots/$name-scale$scale-$mode.png"
        start_dorvel "$mode" "$top/program-quiet/JolkingDorvelv6" \
            QT_WAYLAND_DISABLE_WINDOWDECORATION=1 || { stop_dorvel; return 1; }
        sleep 2 # the greeting's bubble is gone and Dorvel rests
        platform="$(platform_of "$dorvel_pid")"
        shoot "$work/full.png"
        convert "$work/full.png" -crop "$(convert "$work/full.png" -fill black \
            -opaque "#$background" -fill white +opaque black -format '%@' info:)" +repage "$shot"
        stop_dorvel
        echo "$platform|$(identify -format '%wx%h' "$shot")|$shot"
    }

    # The menu titles as Qt draws them directly at scale 2 (native Wayland), sought in the
    # window drawn on X11 and enlarged by the compositor. The figure is ImageMagick's normalised
    # root-mean-square difference at the best match: 0 for the same pixels, larger the more the
    # enlargement blurs or coarsens the text.
    compare_scaled() {
        local native own match figure place
        native="$(capture_case native)" || {
            echo "SCALED|$name|$scale|native|did not start||"
            return
        }
        own="$(capture_case own)" || {
            echo "SCALED|$name|$scale|own|did not start||"
            return
        }
        local titles="$work/shots/$name-titles-wayland.png"
        convert "${native##*|}" -crop 220x34+0+2 +repage "$titles"
        convert "${own##*|}" -crop x200+0+0 +repage "$work/own-top.png"
        # Prints "<difference> (<normalised>) @ x,y".
        match="$(compare -metric RMSE -subimage-search "$work/own-top.png" "$titles" null: 2>&1 \
            | head -n 1)" || true
        figure="$(sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' <<<"$match")"
        place="$(sed -n 's/.*@ \([0-9]*\),\([0-9]*\).*/+\1+\2/p' <<<"$match")"
        [ -n "$place" ] && convert "$work/own-top.png" -crop "220x34$place" +repage \
            "$work/shots/$name-titles-x11.png"
        echo "SCALED|$name|$scale|own|${own%|*}|$(printf '%.3f' "${figure:-nan}")"
        echo "SCALED|$name|$scale|native|${native%|*}|0 (the reference)"
    }

    # fallback_case: DISPLAY names an X server that is not there; Wayland must take over.
    fallback_case() {
        local platform="did not start"
        start_dorvel fallback "$top/program-quiet/JolkingDorvelv6" DISPLAY=:9999 \
            && platform="$(platform_of "$dorvel_pid")"
        stop_dorvel
        echo "ROW|$name|fallback|$platform|||"
    }

    # speech_settles: waits until the speech file has not grown for a second and a half (the
    # phrase under way has ended), at most 20 s.
    speech_settles() {
        local last="" now
        for _ in $(seq 40); do
            now="$(stat -c %s "$speech" 2>/dev/null || echo 0)"
            [ "$now" = "$last" ] && return 0
            last="$now"
            sleep 1.5
        done
        return 1
    }

    # foot_case: Dorvel started as a user would; a floating foot (a native Wayland terminal) is
    # focused and moved over it; after Dorvel speaks, text typed goes to foot; foot fullscreen
    # and focused keeps the timed phrases back; fullscreen off, they come again.
    foot_case() {
        local mode=foot platform kind rect="" share="" typed="no" quiet again
        local text="typed into foot"
        start_dorvel "$mode" "$top/program-chatty/JolkingDorvelv6" || {
            echo "FOOT|did not start|||||"
            return
        }
        platform="$(platform_of "$dorvel_pid")"
        # A layer surface is not among sway's windows; an ordinary window is.
        kind="a window"
        swaymsg -t get_tree | jq -e '.. | objects | select(.name? == "Jolking Dorvel")' \
            >/dev/null || kind="a layer surface"
        shoot "$work/shots/$mode-alone.png"
        rect="$(convert "$work/shots/$mode-alone.png" -fill black -opaque "#$background" \
            -fill white +opaque black -format '%@' info:)"
        foot --app-id=cover-foot --override=colors.background=ff00ff \
            sh -c "cat > '$work/typed.txt'" >"$work/foot.log" 2>&1 &
        started_pids+=($!)
        foot_up() { swaymsg -t get_tree | jq -e '.. | objects | select(.app_id? == "cover-foot")'; }
        wait_for 10 foot_up >/dev/null || note "no foot window"
        swaymsg '[app_id="cover-foot"] floating enable, resize set 1200 700, move position 0 0, focus' \
            >/dev/null
        sleep 1
        # Once Dorvel has spoken (and shown itself again), foot must still have the keyboard.
        local t0
        t0="$(date +%s.%N)"
        wait_for 20 spoke_since "$t0" || note "did not speak with foot over it"
        sleep 1
        shoot "$work/shots/$mode-covered.png"
        share="$(hidden_share "$work/shots/$mode-alone.png" "$work/shots/$mode-covered.png" "$rect")"
        local focused
        focused="$(swaymsg -t get_tree | jq -r '[.. | objects | select(.focused? == true)][0]
            | .app_id // .window_properties.class // .name')"
        if ! { wtype "$text" && wtype -k Return; }; then
            typed="wtype failed"
        else
            typed="no (focused: $focused)"
            # foot writes the line once it has read it: allow a busy machine a few seconds.
            wait_for 3 grep -qx "$text" "$work/typed.txt" && typed="yes, into foot"
        fi
        # Fullscreen and focused: once the phrase under way has ended, no timed phrase for 8 s.
        swaymsg '[app_id="cover-foot"] fullscreen enable, focus' >/dev/null
        speech_settles || note "the speech did not settle"
        t0="$(date +%s.%N)"
        sleep 8
        if spoke_since "$t0"; then quiet="no: a phrase started"; else quiet="yes, 8 s without a phrase"; fi
        swaymsg '[app_id="cover-foot"] fullscreen disable' >/dev/null
        again="$(spoke_again)"
        note "$mode: $platform as $kind; covered: $share%; typing: $typed; quiet: $quiet; then $again"
        echo "FOOT|$platform, $kind|${share:-?}% of its window hidden|$typed|$quiet|$again"
        stop_dorvel
    }

    # on_top_now: whether Dorvel's X11 window holds _NET_WM_STATE_ABOVE.
    on_top_now() { xprop -id "$dorvel_x" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
    off_top_now() { ! on_top_now; }

    # film_case: another X11 window active over Dorvel; after each of six phrases, whether the
    # keyboard is still that window's. Then that window fullscreen (a film): Dorvel's on-top
    # state and place in the stacking order, and 8 s without a timed phrase; fullscreen off:
    # how soon Dorvel is on top again, above the window, and speaks.
    film_case() {
        local platform taken=0 spoke=0 t0 during quiet back again
        start_dorvel film "$top/program-chatty/JolkingDorvelv6" || {
            echo "FILM|$name|did not start||||||"
            return
        }
        platform="$(platform_of "$dorvel_pid")"
        # The programs' own windows, by class: mutter 48 draws the frames in an X client of its
        # own, whose frame windows carry the same titles.
        dorvel_x="$(timeout 10 xdotool search --sync --onlyvisible --classname '^JolkingDorvelv6$' \
            | head -n 1)" || true
        display -title Cover -geometry 1280x800+0+0 -size 1280x800 "xc:#$cover" \
            >"$work/cover.log" 2>&1 &
        local cover_pid=$!
        started_pids+=("$cover_pid")
        cover_x="$(timeout 10 xdotool search --sync --onlyvisible --classname '^display$' \
            | head -n 1)" || note "no cover window"
        timeout 5 xdotool windowactivate --sync "$cover_x" 2>/dev/null || true
        for _ in $(seq 6); do
            t0="$(date +%s.%N)"
            wait_for 20 spoke_since "$t0" || break
            spoke=$((spoke + 1))
            sleep 0.5
            [ "$(xdotool getactivewindow 2>/dev/null)" = "$cover_x" ] || taken=$((taken + 1))
        done
        wmctrl -i -r "$cover_x" -b add,fullscreen
        speech_settles || note "the speech did not settle"
        # The last phrase's bubble goes 1.5 s after its last mouth shape; then Dorvel steps back.
        t0="$(date +%s.%N)"
        if wait_for 8 off_top_now; then
            during="dropped $(awk -v b="$t0" -v a="$(date +%s.%N)" \
                'BEGIN { printf "%.1f", a - b }') s after the speech ended"
        else
            during="kept"
        fi
        sleep 0.5 # the window manager restacks
        during="$during; $(above_by_stacking "$dorvel_x")"
        t0="$(date +%s.%N)"
        sleep 8
        if spoke_since "$t0"; then quiet="no: a phrase started"; else quiet="yes, 8 s"; fi
        wmctrl -i -r "$cover_x" -b remove,fullscreen
        t0="$(date +%s.%N)"
        if wait_for 5 on_top_now; then
            back="on top after $(awk -v b="$t0" -v a="$(date +%s.%N)" \
                'BEGIN { printf "%.1f", a - b }') s; $(above_by_stacking "$dorvel_x")"
        else
            back="not on top within 5 s"
        fi
        t0="$(date +%s.%N)"
        if wait_for 15 spoke_since "$t0"; then again="yes"; else again="no phrase within 15 s"; fi
        note "film: $platform; keyboard taken $taken of $spoke; fullscreen: $during, quiet $quiet; then $back; spoke: $again"
        echo "FILM|$name|$platform|taken after $taken of $spoke phrases|$during|$quiet|$back|$again"
        stop_pid "$cover_pid"
        stop_dorvel
    }

    # kwin_foot_case: a native Wayland foot, fullscreen, over the installed copy: 8 s without a
    # timed phrase, then foot gone, phrases again. What the uninstalled copy says of KWin's list.
    kwin_foot_case() {
        local copy="$1" program="$top/program-chatty/JolkingDorvelv6" t0 quiet again said
        [ "$copy" = installed ] && program="$top/installed/bin/JolkingDorvelv6"
        start_dorvel "kwin-$copy" "$program" QT_LOGGING_RULES="jolking.quiet=true" || {
            echo "KFOOT|$copy|did not start|||"
            return
        }
        foot --app-id=cover-foot --fullscreen sh -c 'sleep 600' >"$work/foot.log" 2>&1 &
        local foot_pid=$!
        started_pids+=("$foot_pid")
        sleep 2
        speech_settles || note "the speech did not settle"
        t0="$(date +%s.%N)"
        sleep 8
        if spoke_since "$t0"; then quiet="no: a phrase started"; else quiet="yes, 8 s"; fi
        stop_pid "$foot_pid"
        t0="$(date +%s.%N)"
        if wait_for 15 spoke_since "$t0"; then again="yes"; else again="no phrase within 15 s"; fi
        said="$(grep -m1 -E "fullscreen windows \(Wayland\)|KWin's windows" \
            "$work/dorvel-kwin-$copy.log" | cut -c1-200)"
        note "kwin, $copy copy: quiet $quiet; then $again; says: $said"
        echo "KFOOT|$copy|$quiet|$again|${said:--}"
        stop_dorvel
    }

    # ---- labwc: the kept place, a bottom bar's tooltip and tray menu, on top, keyboard, quiet.
    # Prints "LABWC|check|what was seen" lines.
    labwc_desktop() {
        wlr-randr --output HEADLESS-1 --custom-mode 1280x800 || note "the output kept its size"
        swaybg -c "#$background" >"$work/swaybg.log" 2>&1 &
        started_pids+=($!)
        sleep 1
        park_pointer
        shoot "$work/shots/labwc-desktop.png"
    }

    # drawn_box SHOT [CROP]: what differs from the empty desktop in SHOT (or in its part CROP),
    # as WxH+X+Y. The desktop is not one colour all over here, so it is compared with a capture.
    drawn_box() {
        convert "$work/shots/labwc-desktop.png" "$1" -compose difference -composite \
            -crop "${2:-1280x800+0+0}" -colorspace gray -threshold 3% -format '%@' info:
    }

    # The kept place over two starts: where Dorvel shows, what it keeps, where it shows next.
    labwc_kept_case() {
        local state="$work/state" first kept second
        start_dorvel kept-1 "$top/program-quiet/JolkingDorvelv6" XDG_STATE_HOME="$state" || {
            echo "LABWC|The kept place over two starts|did not start"
            return
        }
        sleep 3 # longer than the place takes to be kept after a move
        shoot "$work/shots/labwc-alone.png"
        first="$(drawn_box "$work/shots/labwc-alone.png")"
        dorvel_box="$first"
        stop_dorvel
        kept="$(find "$state" -name window.json -exec jq -c '[.x, .y, .width, .height]' {} \;)"
        start_dorvel kept-2 "$top/program-quiet/JolkingDorvelv6" XDG_STATE_HOME="$state" || {
            echo "LABWC|The kept place over two starts|first at $first; kept ${kept:-nothing}; did not start again"
            return
        }
        sleep 2
        shoot "$work/shots/labwc-kept-2.png"
        second="$(drawn_box "$work/shots/labwc-kept-2.png")"
        stop_dorvel
        note "kept place: first at $first, kept ${kept:-nothing}, then at $second"
        echo "LABWC|The kept place over two starts (no place kept before)|first start at $first; kept (x, y, width, height): ${kept:-nothing}; second start at $second"
    }

    # popup_box LOG: the last popup the bar was given (xdg_popup.configure in its protocol log),
    # on the screen, as WxH+X+Y; the bar's surface is 32 pixels high along the bottom edge.
    popup_box() {
        grep -oE 'xdg_popup#[0-9]+\.configure\(-?[0-9]+, -?[0-9]+, [0-9]+, [0-9]+\)' "$1" \
            | tail -n 1 | sed -E 's/.*\((-?[0-9]+), (-?[0-9]+), ([0-9]+), ([0-9]+)\)/\1 \2 \3 \4/' \
            | awk '{ printf "%dx%d+%d+%d", $3, $4, $1, $2 + 768 }' || true
    }

    # changed_share BEFORE AFTER BOX: the share of BOX that changed from BEFORE to AFTER: 100
    # when a popup opened there over the plain desktop shows whole.
    changed_share() {
        convert "$1" "$2" -crop "$3" +repage -compose difference -composite -colorspace gray \
            -threshold 3% -format '%[fx:round(mean*100)]' info:
    }
    # popup_shows KIND BEFORE AFTER BOX: how much of the popup KIND (tooltip or menu) shows in
    # AFTER. The first time, over the plain desktop, what changed from BEFORE; that capture is
    # then the reference: later, the share of BOX that looks as it did there.
    popup_shows() {
        local reference="$work/shots/labwc-reference-$1.png"
        if [ ! -e "$reference" ]; then
            cp "$3" "$reference"
            echo "$(changed_share "$2" "$3" "$4")% of it changed as it opened over the desktop ($4)"
        else
            echo "$((100 - $(changed_share "$reference" "$3" "$4")))% of it shows ($4)"
        fi
    }

    # pointer_to X Y: the virtual pointer to a point of the output (from its corner first).
    pointer_to() { wlrctl pointer move -3000 -3000 && wlrctl pointer move "$1" "$2"; }
    # park_pointer: out of the way, where every capture but those of popups has it.
    park_pointer() { wlrctl pointer move -3000 -3000 || note "the virtual pointer did not move"; }

    # labwc_tray_case LAYER ORDER PLACE: waybar along the bottom edge on the layer LAYER, with a
    # tray at its right end, started "before" or "after" Dorvel, which is at its default place or,
    # with PLACE "corner", kept in the bottom-right corner. The tray icon's tooltip, then its
    # menu (a right click): how much of each shows.
    labwc_tray_case() {
        local layer="$1" order="$2" place="$3" state="$work/state-tray" bar_pid icon tooltip menu
        local label="waybar on the $layer layer, started $order Dorvel; Dorvel at the $place place"
        rm -rf "$state"
        if [ "$place" = corner ]; then
            mkdir -p "$state/jolking-dorvel"
            # The corner Dorvel used to start in: 32 pixels from the bottom-right corner.
            local size="${dorvel_box%%+*}"
            jq -n --argjson w "${size%x*}" --argjson h "${size#*x}" \
                '{x: (1280 - 32 - $w), y: (800 - 32 - $h), width: $w, height: $h, screen: ""}' \
                >"$state/jolking-dorvel/window.json"
        fi
        printf '{"layer": "%s", "position": "bottom", "height": 32, "modules-right": ["tray"],
            "tray": {"icon-size": 24, "spacing": 8}}\n' "$layer" >"$work/waybar.json"
        printf 'window#waybar { background: #303030; }\ntooltip { background: #f0f0f0; }\n' \
            >"$work/waybar.css"
        start_bar() {
            WAYLAND_DEBUG=client waybar -c "$work/waybar.json" -s "$work/waybar.css" \
                >"$work/waybar-$layer-$order-$place.log" 2>&1 &
            bar_pid=$!
            started_pids+=("$bar_pid")
            sleep 2
        }
        [ "$order" = before ] && start_bar
        start_dorvel "tray-$layer-$order-$place" "$top/program-quiet/JolkingDorvelv6" \
            XDG_STATE_HOME="$state" || {
            echo "LABWC|$label|did not start"
            stop_pid "$bar_pid"
            return
        }
        [ "$order" = after ] && start_bar
        sleep 2 # the greeting's bubble is gone
        local shots="$work/shots/labwc-$layer-$order-$place"
        # The tray icon: what is not the bar's colour in the bar; a bar started after Dorvel
        # is given it only once Dorvel has found the bar's tray.
        bar_icon() {
            shoot "$shots-bar.png"
            icon="$(convert "$shots-bar.png" -crop 1280x32+0+768 +repage -fill black \
                -opaque '#303030' -fill white +opaque black -format '%@' info:)"
            [ -n "$icon" ] && [ "${icon%%x*}" != 0 ]
        }
        if ! wait_for 10 bar_icon; then
            echo "LABWC|$label|no tray icon in the bar within 10 s"
        else
            # The icon's middle: WxH+X+Y within the bar.
            local x y
            x="$(awk -F'[x+]' '{ print $3 + int($1 / 2) }' <<<"$icon")"
            y="$(awk -F'[x+]' '{ print 768 + $4 + int($2 / 2) }' <<<"$icon")"
            pointer_to "$x" "$y" || note "the virtual pointer did not move"
            sleep 2
            shoot "$shots-tooltip.png"
            tooltip="$(popup_box "$work/waybar-$layer-$order-$place.log")"
            [ -n "$tooltip" ] && tooltip="$(popup_shows tooltip "$shots-bar.png" \
                "$shots-tooltip.png" "$tooltip")"
            wlrctl pointer click right || note "no click"
            sleep 2
            shoot "$shots-menu.png"
            menu="$(popup_box "$work/waybar-$layer-$order-$place.log")"
            [ -n "$menu" ] && menu="$(popup_shows menu "$shots-bar.png" "$shots-menu.png" "$menu")"
            local where # Dorvel: what differs from the desktop above the bar
            where="$(drawn_box "$shots-bar.png" 1280x768+0+0)"
            note "$label: Dorvel at $where; tooltip ${tooltip:-none}; menu ${menu:-none}"
            echo "LABWC|$label|Dorvel at $where; tooltip: ${tooltip:-none seen}; menu: ${menu:-none seen}"
        fi
        park_pointer
        stop_pid "$bar_pid"
        stop_dorvel
    }

    # labwc_foot_case: a maximized foot (a native Wayland terminal), focused, then Dorvel
    # started over it as a user would: how much of Dorvel the terminal hides; for three phrases,
    # whether a line typed after each reaches foot; foot fullscreen and focused: quiet?; then
    # foot closed: does Dorvel speak again?
    labwc_foot_case() {
        local typed=0 lost="" share quiet again t0 i
        (cd "$work" && exec foot --app-id=cover-foot --maximized \
            --override=colors.background=ff00ff sh -c "cat > '$work/typed.txt'") \
            >"$work/foot.log" 2>&1 &
        started_pids+=($!)
        wait_for 10 wlrctl toplevel find app_id:cover-foot || note "no foot window"
        sleep 1
        # The control: typing reaches foot before Dorvel starts.
        local before="no"
        wtype "line 0" && wtype -k Return && wait_for 3 grep -qx "line 0" "$work/typed.txt" \
            && before="yes"
        start_dorvel foot "$top/program-chatty/JolkingDorvelv6" XDG_STATE_HOME="$work/state-foot" \
            QT_LOGGING_RULES="jolking.quiet.debug=true" || {
            echo "LABWC|On top of a maximized foot|did not start"
            return
        }
        shoot "$work/shots/labwc-foot-covered.png"
        share="$(hidden_share "$work/shots/labwc-alone.png" "$work/shots/labwc-foot-covered.png" \
            "$dorvel_box")"
        echo "LABWC|On top of a maximized, focused foot started before it|$share% of its window hidden"
        for i in 1 2 3; do
            t0="$(date +%s.%N)"
            wait_for 20 spoke_since "$t0" || note "no phrase $i"
            sleep 0.5
            wtype "line $i" && wtype -k Return || note "wtype failed"
            if wait_for 3 grep -qx "line $i" "$work/typed.txt"; then
                typed=$((typed + 1))
            else
                lost+=" $i"
            fi
        done
        # Whether typing reaches foot at all once it is given the keyboard again, and after
        # the next phrase: the start, or every phrase?
        local refocused="no" next="no"
        wlrctl toplevel focus app_id:cover-foot && sleep 0.5 && wtype "line 4" && wtype -k Return \
            && wait_for 3 grep -qx "line 4" "$work/typed.txt" && refocused="yes"
        t0="$(date +%s.%N)"
        wait_for 20 spoke_since "$t0" && sleep 0.5 && wtype "line 5" && wtype -k Return \
            && wait_for 3 grep -qx "line 5" "$work/typed.txt" && next="yes"
        echo "LABWC|The keyboard: lines typed into foot after each of 3 phrases that reached it|before Dorvel started: $before; $typed of 3${lost:+ (not: line$lost)}; with foot focused again: $refocused; after the next phrase: $next"
        wlrctl toplevel fullscreen app_id:cover-foot && wlrctl toplevel focus app_id:cover-foot \
            || note "foot not made fullscreen"
        speech_settles || note "the speech did not settle"
        t0="$(date +%s.%N)"
        sleep 8
        if spoke_since "$t0"; then quiet="no: a phrase started"; else quiet="yes, 8 s without a phrase"; fi
        # Fullscreen ends with the window.
        wlrctl toplevel close app_id:cover-foot || note "foot not closed"
        again="$(spoke_again)"
        note "foot: $share% hidden; typed $typed of 3; quiet: $quiet; then $again"
        echo "LABWC|foot fullscreen and focused: quiet?|$quiet; foot closed: $again"
        stop_dorvel
    }

    if [ "$scale" = 1 ] && [ "$name" = labwc ]; then
        labwc_desktop
        labwc_kept_case
        labwc_tray_case top before default
        labwc_tray_case top before corner
        labwc_tray_case top after corner
        labwc_tray_case bottom before corner
        labwc_foot_case
        exit 0
    fi

    if [ "$scale" = 1 ]; then
        run_case own
        if [ "$name" != openbox ]; then
            run_case native
            [ "$name" = sway ] && run_case own tiled
            fallback_case
            [ "$name" = sway ] && foot_case
        fi
        if [ "$name" = kwin ] || [ "$name" = mutter ]; then
            film_case
        fi
        if [ "$name" = kwin ]; then
            kwin_foot_case installed
            kwin_foot_case uninstalled
        fi
    else
        compare_scaled
    fi
    exit 0
fi

# ---------------------------------------------------------------------------------------------
# The whole check: packages, build, one session after another, the report.
# ---------------------------------------------------------------------------------------------
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
sessions=("$@") # by default, every session
# What the chosen sessions need, and no more.
needed=(passwd procps xwayland xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick qt6-wayland
    dbus-daemon jq)
for name in openbox mutter weston sway kwin labwc; do
    ((${#sessions[@]} == 0)) || [[ " ${sessions[*]} " == *" $name "* ]] || continue
    case "$name" in
        sway) needed+=(sway swaybg grim foot wtype) ;;
        kwin) needed+=(kwin-wayland foot wmctrl) ;;
        mutter) needed+=(mutter wmctrl) ;;
        labwc) needed+=(labwc swaybg waybar grim foot wtype wlrctl wlr-randr) ;;
        *) needed+=("$name") ;;
    esac
done
scripts/setup.sh "${needed[@]}"
DORVEL_QUIET_BUILD=1 scripts/build.sh "$build"
build="$(cd "$build" && pwd)"
out="$build/desktop-check"
rm -rf "$out"
mkdir -p "$out"

user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
    # Where X servers put their sockets: in a fresh root it may be missing or root's alone, and
    # mutter, run as the session user, then cannot start XWayland.
    mkdir -p /tmp/.X11-unix
    chmod 1777 /tmp/.X11-unix
    user="${DORVEL_DESKTOP_USER:-dorveldesk}"
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
fi
as_user=()
[ "$(id -un)" = "$user" ] || as_user=(runuser -u "$user" --)

tmp="$(mktemp -d)"
session=""
# Ends a session's every process (the session started its own process group and session),
# then removes the X lock files and sockets its compositor left behind.
end_session() {
    [ -n "$session" ] || return 0
    kill -- "-$session" 2>/dev/null || true
    local pid
    for pid in $(ps -e -o pid=,sid= | awk -v s="$session" '$2 == s { print $1 }'); do
        kill "$pid" 2>/dev/null || true
    done
    local lock n
    for lock in /tmp/.X*-lock; do
        [ "$(stat -c %U "$lock" 2>/dev/null)" = "$user" ] || continue
        kill -0 "$(tr -dc 0-9 <"$lock")" 2>/dev/null && continue
        n="${lock#/tmp/.X}"
        n="${n%-lock}"
        rm -f "$lock" "/tmp/.X11-unix/X$n"
    done
    session=""
}
trap 'end_session; rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP

wanted() { ((${#sessions[@]} == 0)) || [[ " ${sessions[*]} " == *" $1 "* ]]; }
cp "$0" "$tmp/check.sh"
cp scripts/checks.sh "$tmp/"
# Chatty speaks every second or two; quiet only greets.
program_copy "$tmp/program-chatty" 1 2
program_copy "$tmp/program-quiet" 3600 3600
if wanted kwin; then
    # An installed copy, whose desktop file KWin reads (through XDG_DATA_DIRS); chatty too.
    cmake --install "$build" --prefix "$tmp/installed" >/dev/null
    cp "$tmp/program-chatty/lumsettings.json" "$tmp/installed/lib/jolking-dorvel/"
fi
chmod -R a+rX "$tmp"
chown -R "$user" "$tmp"

results="$tmp/results"
run_session() {
    local name="$1" scale="$2"
    # Its own session and process group, so that every process it starts can be ended.
    setsid "${as_user[@]}" dbus-run-session -- \
        bash "$tmp/check.sh" --session "$name" "$scale" "$tmp" \
        >>"$results" 2>>"$out/sessions.log" &
    session=$!
    local waited=0
    while kill -0 "$session" 2>/dev/null && ((waited < 900)); do
        sleep 0.2
        waited=$((waited + 1))
    done
    ((waited < 900)) || echo "$name at scale $scale took too long; ended" >&2
    end_session
    # Keep the captures and the logs of the compositor and the program.
    local file
    for file in "$tmp/$name-$scale"/shots/*.png "$tmp/$name-$scale"/*.log; do
        [ -e "$file" ] || continue
        case "$(basename "$file")" in
            "$name"-*) cp "$file" "$out/" ;;
            *) cp "$file" "$out/$name-$scale-$(basename "$file")" ;;
        esac
    done
}

for name in openbox mutter weston sway kwin labwc; do
    wanted "$name" || continue
    echo "== $name" >&2
    run_session "$name" 1
done
for name in weston sway; do
    wanted "$name" || continue
    echo "== $name, output at scale 2" >&2
    run_session "$name" 2
done

label() {
    case "$1" in
        own) echo "unset (Dorvel chooses)" ;;
        native) echo "wayland (user's choice)" ;;
        fallback) echo "unset, and DISPLAY names no X server" ;;
        own-tiled) echo "unset; the other window tiled" ;;
    esac
}
release="$(. /etc/os-release && echo "$PRETTY_NAME")"
echo
echo "$release; Qt $(dpkg-query -W -f='${Version}' 'libqt6core6*' 2>/dev/null | head -c 20)"
echo
printf '| %s ' Session QT_QPA_PLATFORM "Dorvel ran on" "Its on-top state" \
    "Dorvel once another window is activated" "Dorvel after it spoke again"
echo "|"
echo "|---|---|---|---|---|---|"
{ grep '^ROW|' "$results" || true; } | while IFS='|' read -r _ name mode platform state before after; do
    echo "| $name | $(label "$mode") | $platform | ${state:--} | ${before:--} | ${after:--} |"
done
if grep -q '^FOOT|' "$results"; then
    echo
    printf '| %s ' Release "Dorvel ran on (QT_QPA_PLATFORM unset)" \
        "A floating foot focused and moved over it, after Dorvel spoke" "Text typed (wtype)" \
        "foot fullscreen and focused: quiet?" "Fullscreen off"
    echo "|"
    echo "|---|---|---|---|---|---|"
    grep '^FOOT|' "$results" | while IFS='|' read -r _ platform share typed quiet again; do
        echo "| $release, $(sway --version | sed 's/ version//') | $platform | $share | $typed | $quiet | $again |"
    done
fi
if grep -q '^FILM|' "$results"; then
    echo
    printf '| %s ' Session "Dorvel ran on" "Keyboard, with another window active" \
        "That window fullscreen: Dorvel's on-top state; stacking" "Quiet?" \
        "Fullscreen off" "Spoke again"
    echo "|"
    echo "|---|---|---|---|---|---|---|"
    grep '^FILM|' "$results" | while IFS='|' read -r _ name platform keyboard during quiet back again; do
        echo "| $name | $platform | $keyboard | $during | $quiet | $back | $again |"
    done
fi
if grep -q '^KFOOT|' "$results"; then
    echo
    printf '| %s ' "Copy (KWin)" "A native Wayland foot fullscreen: quiet?" "foot gone: spoke?" \
        "The quiet category says"
    echo "|"
    echo "|---|---|---|---|"
    grep '^KFOOT|' "$results" | while IFS='|' read -r _ copy quiet again said; do
        echo "| $copy | $quiet | $again | $said |"
    done
fi
if grep -q '^LABWC|' "$results"; then
    echo
    printf '| %s ' "$release, labwc $(labwc --version | sed 's/^labwc //')" "What was seen"
    echo "|"
    echo "|---|---|"
    grep '^LABWC|' "$results" | while IFS='|' read -r _ check seen; do
        echo "| $check | $seen |"
    done
fi
echo
printf '| %s ' "Output at scale 2" QT_QPA_PLATFORM "Dorvel ran on" "Window in device pixels" \
    "Menu titles: difference from a direct 2x drawing"
echo "|"
echo "|---|---|---|---|---|"
{ grep '^SCALED|' "$results" || true; } | while IFS='|' read -r _ name scale mode platform size sharp; do
    echo "| $name | $(label "$mode") | $platform | $size | $sharp |"
done

# The menu titles side by side, three times enlarged: docs/desktops/menu-titles-at-scale-2.png.
rows=()
for name in weston sway; do
    [ -e "$out/$name-titles-x11.png" ] && [ -e "$out/$name-titles-wayland.png" ] || continue
    labelled=()
    for kind in x11 wayland; do
        text="$name, X11 through XWayland"
        [ "$kind" = wayland ] && text="$name, native Wayland"
        convert -background white -fill black -pointsize 16 label:"$text" \
            \( "$out/$name-titles-$kind.png" -filter point -resize 300% \) -append \
            -bordercolor white -border 8 "$tmp/$name-$kind-labelled.png"
        labelled+=("$tmp/$name-$kind-labelled.png")
    done
    convert "${labelled[@]}" +append "$tmp/$name-row.png"
    rows+=("$tmp/$name-row.png")
done
((${#rows[@]} == 0)) || convert "${rows[@]}" -append -strip "$out/menu-titles-at-scale-2.png"

echo
echo "Captures and session notes: $out"
