exit 2A
