# Sourced (after tools/env.sh): keeps one wineserver (and Wine's service
# processes) up for a series of runs in the prefix in use, so each program
# starts in well under a second; it goes away by itself five minutes after the
# last program ends. The services are started here with their output going
# nowhere: started from inside a test they would inherit its output pipe and
# keep CTest waiting for them.
mirel_ensure_wine
(
  export LANG="$MIREL_WINE_LANG" LC_ALL="$MIREL_WINE_LANG"
  wineserver -p300 >/dev/null 2>&1 </dev/null
  wine cmd /c exit >/dev/null 2>&1 </dev/null
) || true
