local tests = {} return tests
