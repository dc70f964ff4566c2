# The fuzz harnesses, a minute each, all at once (tools/fuzz.sh).
set -eu
tools/fuzz.sh 60
