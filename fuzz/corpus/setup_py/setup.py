from setuptools import setup
# install_requires=["old"]
setup(
    install_requires=["requests>=2", 'click',  # not ] this
    ],
    python_requires=">=3.8",
    extras_require={"test": ["pytest"], 'docs': ("sphinx", "furo")},
    entry_points={"console_scripts": ["a = pkg.cli:main", "b=pkg:run"]},
    package_dir={"": "src"},
)
