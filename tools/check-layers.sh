#!/usr/bin/env bash
# Fails when a layer's source includes a layer above it (docs/architecture.md):
# circuit model, engine, shell, editor, each knowing only those before it. The
# circuit model and the engine know no JUCE either. Run by CTest (layers.includes).
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
forbid() # <folder> <what it may not include, as an extended regular expression> <why>
{
    local found
    if found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$1" --include='*.h' --include='*.cpp'); then
        echo "$3:" >&2
        echo "$found" >&2
        status=1
    fi
}

forbid source/circuit 'engine/|processor/|editor/|juce_|\.\./' "the circuit model includes a layer above it"
forbid source/engine 'processor/|editor/|juce_|\.\./' "the engine includes a layer above it"
forbid source/processor 'editor/|\.\./' "the shell includes the editor"
exit $status
