"""Helpers shared by the tests: crashers, leak and allocation-failure checks, buffer views."""
