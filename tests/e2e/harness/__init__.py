"""End-to-end test harness for Kalmora Admin.

Every test process re-executes itself inside a private mount and network namespace
(see sandbox.py) and gets there: test host names resolving to 127.0.0.1, a test CA that the
system trust store accepts, a fixture web server on ports 80, 8080, 443 and 8443, an Xvfb display,
a private session bus with a notification daemon, throwaway user folders and a recording
default handler for web and mail addresses.
"""
