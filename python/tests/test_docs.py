"""The examples in the documentation of the public functions run and print
what they say."""

import doctest
import importlib

importlib.import_module("reference")  # puts this tree's package on the path

import vornak._api


def load_tests(loader, tests, ignore):
    tests.addTests(doctest.DocTestSuite(vornak._api))
    return tests
