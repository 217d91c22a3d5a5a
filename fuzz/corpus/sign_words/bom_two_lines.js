// ord
SignWordArray=["1:a\"b","2:c\\d","3:\u00e6"];CallBackFromWordsFile