# Secrets and switches fixed at build time. Each is a cache variable so a
# deployment build passes its own with -D; the defaults are development values.
